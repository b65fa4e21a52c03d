/*
 * These tests check the namespace list view of the "Context" tab frame by frame, against a fake
 * API server and a temporary kubeconfig that KUBECONFIG points to. The fixture starts the server
 * and writes a kubeconfig with two contexts. It then builds an AppCtx holding a stored context and
 * two subscriptions: probe_, which the tests drain to see what was published, and the view's own.
 * Each test runs frames, clicks drawn text, and checks kube_ctx, the published AppMsg values, log
 * records, toasts and the server's request journal. Subclasses change the scenario or the stored
 * context, or overwrite the kubeconfig in their constructor body.
 */
#include "tabs_fixture.h"
#include "views/context/namespace_list_view.h"

#include <imgui_internal.h>

namespace merovan::test {
namespace {

using logging::Level;

// JSON scenario for FakeApiServer: the namespaces that its list endpoint answers with.
constexpr const char* SCENARIO =
    R"({"namespaces": ["default", "kube-system", "kube-public", "monitoring"]})";

class ContextTab : public TabTest {
protected:
    // scenario feeds the fake server; stored becomes config.context, with "beta" by default and
    // std::nullopt for no stored context. The initializers run in member declaration order, so the
    // kubeconfig file exists and KUBECONFIG is set before ctx_ and the view are built.
    explicit ContextTab(const char* scenario = SCENARIO, std::optional<std::string> stored = "beta")
        : server_(scenario),
          kubeconfig_file_(dir_.write("kubeconfig", two_context_kubeconfig(server_))),
          env_("KUBECONFIG", kubeconfig_file_.string()),
          ctx_(SharedConfig{config_with(std::move(stored))}, make_kube_svc()),
          probe_(ctx_.subscribe_updates()), view_(ctx_.subscribe_updates()) {}

    // Copies the default config and replaces only the stored context.
    static AppConfig config_with(std::optional<std::string> context) {
        AppConfig config = default_config();
        config.context = std::move(context);
        return config;
    }

    // Only the namespace view is drawn, in a 360 by 500 window named "Context"; the text and click
    // helpers search what it draws.
    void draw() override {
        in_window("Context", {0, 0}, {360, 500}, [this] { view_.show(ctx_); });
    }
    // Reads back the context recorded in the shared config, which can differ from ctx_.kube_ctx:
    // an initial choice sets kube_ctx but records nothing.
    std::optional<std::string> stored_context() const { return ctx_.config.borrow()->context; }

    FakeApiServer server_;
    // Must be declared before kubeconfig_file_, whose initializer writes into it.
    TempDir dir_;
    std::filesystem::path kubeconfig_file_;
    ScopedEnv env_;
    AppCtx ctx_;
    // Subscribed before the view, so it sees every message the tab publishes; after on_close it is
    // the only subscriber left.
    Subscription probe_;
    NamespaceListView view_;
};

TEST_F(ContextTab, FirstFrameDrawsNoSelectorSecondChoosesTheStoredContextAndAsksAtOnce) {
    // On the first frame the contexts are only read: no selector is drawn, nothing is chosen and
    // nothing is published.
    frame();
    EXPECT_FALSE(h_.has_text("beta")) << h_.all_text();
    EXPECT_FALSE(ctx_.kube_ctx.has_value());
    EXPECT_TRUE(drain(probe_).empty());

    frame();
    // The stored context wins over the first one of the kubeconfig.
    EXPECT_EQ(ctx_.kube_ctx, "beta");
    EXPECT_TRUE(h_.has_text("beta"));
    // Exactly one ContextChanged message: choosing the context publishes once and never repeats.
    const auto msgs = drain(probe_);
    ASSERT_EQ(msgs.size(), 1U);
    ASSERT_TRUE(msgs[0].is<AppMsg::ContextChanged>());
    EXPECT_EQ(msgs[0].get_if<AppMsg::ContextChanged>()->context, "beta");
    // The tab took its own message in the same frame and asked for the list.
    EXPECT_EQ(log_.count(Level::Info, "Loading namespaces in context 'beta'"), 1U);

    // The list arrives asynchronously, so frames run until a name appears; the "All" entry is
    // drawn next to the four namespaces.
    ASSERT_TRUE(until_text("kube-system")) << h_.all_text();
    for (const char* entry : {"All", "default", "kube-public", "monitoring"}) {
        EXPECT_TRUE(h_.has_text(entry)) << entry;
    }
    // One request, so handling its own ContextChanged did not start a second list.
    EXPECT_EQ(server_.requests_to("/api/v1/namespaces").size(), 1U);
    // Nothing is ticked yet and nothing was published for the namespaces.
    EXPECT_FALSE(ctx_.selected_namespaces.has_value());
    EXPECT_EQ(count_of<AppMsg::NamespacesChanged>(drain(probe_)), 0U);
}

// No stored context, so the tab must pick one from the kubeconfig itself.
class ContextTabWithoutStoredContext : public ContextTab {
protected:
    ContextTabWithoutStoredContext() : ContextTab(SCENARIO, std::nullopt) {}
};

TEST_F(ContextTabWithoutStoredContext, TakesTheFirstContextNotTheCurrentOne) {
    // Two frames: one to read the kubeconfig, one to choose.
    f_.frames(2);
    EXPECT_EQ(ctx_.kube_ctx, "alpha");         // the file's current-context is beta
    EXPECT_EQ(stored_context(), std::nullopt); // an initial choice is not recorded
}

class ContextTabWithVanishedContext : public ContextTab {
protected:
    // Stored context "gone" is not in the kubeconfig written by the fixture.
    ContextTabWithVanishedContext() : ContextTab(SCENARIO, "gone") {}
};

// The stored name is chosen without checking it against the kubeconfig, and the list request then
// fails.
TEST_F(ContextTabWithVanishedContext, ChoosesItAnywayAndReportsTheFailedListOnce) {
    f_.frames(2);
    EXPECT_EQ(ctx_.kube_ctx, "gone");
    EXPECT_TRUE(h_.has_text("gone"));
    const auto msgs = drain(probe_);
    ASSERT_EQ(msgs.size(), 1U);
    EXPECT_EQ(msgs[0].get_if<AppMsg::ContextChanged>()->context, "gone");

    // The kubeconfig has no such context: the list fails.
    ASSERT_TRUE(
        until([&] { return log_.has_prefix(Level::Error, "Failed to load namespaces: "); }));
    // Further frames must not repeat the failure: still one toast (3.5 s, no progress bar) and one
    // log record.
    f_.frames(5);
    ASSERT_EQ(ctx_.toasts.size(), 1U);
    const gui::Toast& toast = ctx_.toasts.toasts()[0].toast;
    EXPECT_EQ(toast.kind, gui::ToastKind::Error);
    EXPECT_EQ(toast.caption, "Failed to load namespaces");
    EXPECT_DOUBLE_EQ(toast.duration.count(), 3.5);
    EXPECT_FALSE(toast.show_progress_bar);
    std::size_t records = 0;
    for (const auto& r : log_.records()) {
        records += r.message.starts_with("Failed to load namespaces: ") ? 1 : 0;
    }
    EXPECT_EQ(records, 1U);
    // A failed list leaves the table empty, so even the "All" entry is missing.
    EXPECT_FALSE(h_.has_text("All")); // an empty table, without even "All"

    // The drop-down still lists the kubeconfig's contexts.
    click_text("gone");
    EXPECT_TRUE(h_.has_text("alpha"));
    EXPECT_TRUE(h_.has_text("beta"));
}

class ContextTabWithEndlessAnswer : public ContextTab {
protected:
    // The namespace list's chunked body starts with a chunk-size line that never ends.
    ContextTabWithEndlessAnswer()
        : ContextTab(
              R"({"overrides": [{"path": "/api/v1/namespaces", "endless": "chunk_line"}]})") {}
};

// The HTTP client gives up once the line exceeds 65536 bytes; the message carries the method, the
// full URL and the reading stage.
TEST_F(ContextTabWithEndlessAnswer, ListFailsAtTheConnectionsBoundWithTheUsualRecord) {
    ASSERT_TRUE(
        until([&] { return log_.has_prefix(Level::Error, "Failed to load namespaces: "); }));
    f_.frames(5);
    std::vector<std::string> failures;
    for (const auto& r : log_.records()) {
        if (r.message.starts_with("Failed to load namespaces: ")) {
            failures.push_back(r.message);
        }
    }
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0], "Failed to load namespaces: GET " + server_.url() +
                               "/api/v1/namespaces: reading the body: a chunk-size line or the "
                               "trailer is longer than 65536 bytes");
    ASSERT_EQ(ctx_.toasts.size(), 1U);
    EXPECT_EQ(ctx_.toasts.toasts()[0].toast.caption, "Failed to load namespaces");
    // One request only: the failure is reported, not retried.
    EXPECT_EQ(server_.requests_to("/api/v1/namespaces").size(), 1U);
}

TEST_F(ContextTab, PickingAnotherContextClearsTheNamespacesWithoutNamespacesChanged) {
    ASSERT_TRUE(until_text("kube-system"));
    // Ticking a namespace fills selected_namespaces; the drain throws away the NamespacesChanged
    // it published.
    click_text("default");
    ASSERT_TRUE(ctx_.selected_namespaces.has_value());
    drain(probe_);

    click_text("beta"); // opens the drop-down
    click_text("beta"); // the current one: nothing happens
    EXPECT_TRUE(drain(probe_).empty());
    EXPECT_TRUE(ctx_.selected_namespaces.has_value());

    // Opens the drop-down again, then picks a different context.
    click_text("beta");
    click_text("alpha");
    EXPECT_EQ(ctx_.kube_ctx, "alpha");
    // The selection is cleared but only ContextChanged is published (checked below), so no
    // NamespacesChanged reaches the subscribers.
    EXPECT_FALSE(ctx_.selected_namespaces.has_value());
    // A choice made by the user is written to the config, unlike the initial choice.
    EXPECT_EQ(stored_context(), "alpha");
    const auto msgs = drain(probe_);
    ASSERT_EQ(msgs.size(), 1U);
    EXPECT_EQ(msgs[0].get_if<AppMsg::ContextChanged>()->context, "alpha");
    EXPECT_EQ(log_.count(Level::Info, "Loading namespaces in context 'alpha'"), 1U);
    // The new list comes without ticks.
    ASSERT_TRUE(until_text("kube-system"));
}

// Labels of the namespaces ticked in AppCtx, in their stored order; empty when nothing is
// selected. The All entry shows up as "All".
std::vector<std::string> ticked(const AppCtx& ctx) {
    std::vector<std::string> names;
    if (ctx.selected_namespaces) {
        for (const NamespaceData& e : *ctx.selected_namespaces) {
            names.push_back(e.label);
        }
    }
    return names;
}
using Names = std::vector<std::string>;

TEST_F(ContextTab, AllRuleAlsoReachesNamespacesHiddenByTheFilter) {
    ASSERT_TRUE(until_text("kube-system"));
    click_text("default");
    click_text("kube-system");
    click_text("monitoring");
    EXPECT_EQ(ticked(ctx_), (Names{"default", "kube-system", "monitoring"}));
    // Each of the three clicks publishes its own NamespacesChanged.
    EXPECT_EQ(count_of<AppMsg::NamespacesChanged>(drain(probe_)), 3U);

    // Ticking All unticks every named namespace, so All stays alone.
    click_text("All");
    EXPECT_EQ(ticked(ctx_), (Names{"All"}));

    // With a filter, "All" is hidden; ticking a named namespace still unticks it.
    click_text("Filter namespaces");
    // Typed in capitals: the filter lowercases both sides, so "KUBE" keeps kube-system and
    // kube-public.
    h_.type("KUBE");
    f_.settle();
    // The All entry has an empty name, so any non-empty filter hides it.
    EXPECT_FALSE(h_.has_text("All"));
    EXPECT_FALSE(h_.has_text("default"));
    // All is still ticked though hidden; ticking a named namespace unticks it just the same.
    click_text("kube-public");
    EXPECT_EQ(ticked(ctx_), (Names{"kube-public"}));
    drain(probe_);

    // Unticking the last ticked entry: nothing selected, still published.
    click_text("kube-public");
    // With the last tick gone the selection becomes std::nullopt, not an empty list, and
    // NamespacesChanged is still published.
    EXPECT_FALSE(ctx_.selected_namespaces.has_value());
    EXPECT_EQ(count_of<AppMsg::NamespacesChanged>(drain(probe_)), 1U);
}

TEST_F(ContextTab, RefreshBringsAFreshListButKeepsTheSelectionInAppCtx) {
    ASSERT_TRUE(until_text("kube-system"));
    click_text("monitoring");
    // The refresh button, drawn as a glyph.
    click_text("\U0001F503");
    ASSERT_TRUE(until_text("kube-system"));
    // The refresh issued a second request to the namespace endpoint.
    EXPECT_EQ(server_.requests_to("/api/v1/namespaces").size(), 2U);
    // The new list starts unticked, but the selection kept in AppCtx is not touched by the
    // refresh.
    EXPECT_EQ(ticked(ctx_), (Names{"monitoring"}));
    // A tick in the fresh list starts from nothing ticked.
    click_text("default");
    // Because the fresh list has nothing ticked, this click gives a selection of "default" alone
    // rather than adding to "monitoring".
    EXPECT_EQ(ticked(ctx_), (Names{"default"}));
}

class ContextTabBrokenKubeconfig : public ContextTab {
protected:
    ContextTabBrokenKubeconfig() : ContextTab(SCENARIO, "beta") {
        // Runs after the base constructor, replacing the valid kubeconfig with unparsable YAML
        // before any frame reads it.
        dir_.write("kubeconfig", "contexts: [\n");
    }
};

TEST_F(ContextTabBrokenKubeconfig, ReportsTheReadErrorOnceThenStillChoosesTheStoredContext) {
    // The file is read in the first frame, but the error toast only comes one frame later.
    frame(); // reads
    EXPECT_TRUE(ctx_.toasts.empty());
    frame(); // reports
    ASSERT_EQ(ctx_.toasts.size(), 1U);
    const gui::Toast& toast = ctx_.toasts.toasts()[0].toast;
    EXPECT_EQ(toast.kind, gui::ToastKind::Error);
    EXPECT_TRUE(toast.caption.starts_with("Error: ")) << toast.caption;
    // A read error stays for 10 s with a progress bar, unlike the 3.5 s toast for a failed
    // namespace list.
    EXPECT_DOUBLE_EQ(toast.duration.count(), 10.0);
    EXPECT_TRUE(toast.show_progress_bar);
    EXPECT_FALSE(ctx_.kube_ctx.has_value());

    // Despite the broken file the stored context is chosen, one frame after the report.
    frame(); // the initial choice, one frame later
    EXPECT_EQ(ctx_.kube_ctx, "beta");
    f_.frames(3);
    // The read error is not raised again (the namespace list of "beta" may
    // fail meanwhile and say so in a toast of its own).
    std::size_t read_errors = 0;
    // Counts only toasts starting with "Error: ", so a toast for the namespace list of "beta" is
    // ignored.
    for (const auto& entry : ctx_.toasts.toasts()) {
        read_errors += entry.toast.caption.starts_with("Error: ") ? 1 : 0;
    }
    EXPECT_EQ(read_errors, 1U);
}

class ContextTabNoContexts : public ContextTab {
protected:
    ContextTabNoContexts() : ContextTab(SCENARIO, std::nullopt) {
        // A valid kubeconfig with an empty context list.
        dir_.write("kubeconfig", "apiVersion: v1\nkind: Config\ncontexts: []\n");
    }
};

// With no stored context and no contexts there is nothing to choose, so no message is sent, no
// toast is shown and the server gets no request.
TEST_F(ContextTabNoContexts, ChoosesNothingAndPublishesNothing) {
    f_.frames(4);
    EXPECT_FALSE(ctx_.kube_ctx.has_value());
    EXPECT_TRUE(drain(probe_).empty());
    EXPECT_TRUE(ctx_.toasts.empty());
    EXPECT_EQ(server_.journal().size(), 0U);
}

TEST_F(ContextTab, ClosingUnsubscribes) {
    // on_close returns true and drops the view's subscription.
    EXPECT_TRUE(view_.on_close(ctx_));
    EXPECT_EQ(ctx_.subscribers.size(), 1U); // the probe only
    EXPECT_EQ(view_.view_type(), ViewType::Context);
    EXPECT_EQ(view_.title(), "Context");
}

} // namespace
} // namespace merovan::test
