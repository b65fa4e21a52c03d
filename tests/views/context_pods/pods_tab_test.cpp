/*
 * These tests check the pod list view of the "Pods" tab against a fake server whose scenario has
 * three namespaces, one of them forbidden, and four pods. The fixture uses the server's own
 * kubeconfig and sets the context "fake" directly, so no context choice is needed. load() takes
 * the place of the Context tab: it sets selected_namespaces and publishes NamespacesChanged, which
 * the view receives through its subscription. loads() keeps only the LoadPods messages drained
 * from the probe. filter_ mirrors what has been typed into the filter field, so the helpers can
 * find that field by the text it shows. ContextAndPods adds a NamespaceListView and draws both
 * windows, to check the whole path from a namespace tick to a pod list.
 */
#include "tabs_fixture.h"
#include "views/context/namespace_list_view.h"
#include "views/pods/pod_list_view.h"

#include <imgui_internal.h>

namespace merovan::test {
namespace {

using logging::Level;
using Names = std::vector<std::string>;

// db-1's container waits, which gives the Pending phase. Pods listed in "locked" are refused by
// the server, so any selection that includes it fails.
constexpr const char* SCENARIO = R"({
  "namespaces": ["default", "web", "locked"],
  "forbidden_namespaces": ["locked"],
  "pods": [
    {"name": "api-1", "namespace": "default", "containers": ["app"]},
    {"name": "api-2", "namespace": "default", "containers": ["app", "sidecar"]},
    {"name": "db-1", "namespace": "default", "containers": ["db"],
     "containerStatuses": [{"name": "db", "state": {"waiting": {"reason": "Pull"}}}]},
    {"name": "web-1", "namespace": "web", "containers": ["nginx"]}
  ]})";

// Entry that load() can publish: both string fields hold the name, and the last flag marks it as
// not the All entry.
NamespaceData named(const char* name) {
    return NamespaceData{name, name, true, false};
}

// Names of the pods in an optional copy list; empty for std::nullopt.
Names names_of(const std::optional<std::vector<PodData>>& pods) {
    Names out;
    if (pods) {
        for (const PodData& p : *pods) {
            out.push_back(p.name);
        }
    }
    return out;
}

// Names of the ticked pods. pods_mut() is null until a list has loaded, and then this returns an
// empty list.
Names ticked(std::vector<PodData>* pods) {
    Names out;
    if (pods != nullptr) {
        for (const PodData& p : *pods) {
            if (p.selected) {
                out.push_back(p.name);
            }
        }
    }
    return out;
}

class PodsTab : public TabTest {
protected:
    PodsTab()
        : server_(SCENARIO), kubeconfig_file_(server_.write_kubeconfig()),
          env_("KUBECONFIG", kubeconfig_file_.string()),
          ctx_(SharedConfig{default_config()}, make_kube_svc()), probe_(ctx_.subscribe_updates()),
          view_(ctx_.subscribe_updates()) {
        // Set before any frame, so requests and log lines use the context "fake" from the start.
        ctx_.set_kube_ctx("fake");
    }

    void draw() override {
        in_window("Pods", {0, 0}, {700, 500}, [this] { view_.show(ctx_); });
    }
    // The text in the filter field: the hint while it is empty.
    std::string_view filter_field() const {
        // While nothing is typed, ImGui draws the hint, so the hint text is what must be searched
        // for.
        return filter_.empty() ? std::string_view{"Filter pods"} : std::string_view{filter_};
    }
    // The label-less "Select all pods" box: at the start of the filter's row.
    void click_select_all() {
        const gui::test::DrawnText* hint = h_.find_text(filter_field());
        ASSERT_NE(hint, nullptr) << h_.all_text();
        const ImGuiWindow* window = h_.window("Pods");
        ASSERT_NE(window, nullptr);
        h_.click(
            {window->ContentRegionRect.Min.x + ImGui::GetFrameHeight() * 0.5F, hint->center().y});
        f_.settle();
    }
    // Types into the filter field (after what it holds).
    void type_filter(std::string_view text) {
        const gui::test::DrawnText* field = h_.find_text(filter_field());
        ASSERT_NE(field, nullptr) << h_.all_text();
        // Clicking 20 px past the end of the text puts the cursor at the end, so the new text is
        // appended, as the comment above says.
        h_.click({field->max.x + 20.0F, field->center().y}); // past the end of the text
        f_.settle();
        h_.type(text);
        f_.settle();
        // Updated after typing, so the next lookup finds the field by its new content, for example
        // "API" then "API-2".
        filter_ += text;
    }
    // Selects the namespaces and loads their pods, as a NamespacesChanged would.
    void load(std::vector<NamespaceData> namespaces) {
        ctx_.selected_namespaces = std::move(namespaces);
        ctx_.publish(AppMsg::NamespacesChanged{});
        // Drains the NamespacesChanged so that later loads() calls see only what the view sent.
        drain(probe_);
    }
    std::vector<AppMsg::LoadPods> loads() {
        std::vector<AppMsg::LoadPods> out;
        for (AppMsg& m : drain(probe_)) {
            if (const auto* l = m.get_if<AppMsg::LoadPods>()) {
                out.push_back(*l);
            }
        }
        return out;
    }

    FakeApiServer server_;
    std::filesystem::path kubeconfig_file_;
    ScopedEnv env_;
    AppCtx ctx_;
    Subscription probe_;
    PodListView view_;
    std::string filter_;
};

TEST_F(PodsTab, WithoutANamespaceSelectionShowsOnlyTheNoticeAndAsksNothing) {
    f_.frames(3);
    EXPECT_TRUE(h_.has_text("No namespace selected")) << h_.all_text();
    EXPECT_EQ(server_.journal().size(), 0U);
    // The default span is 1800 s, shown as "30m".
    EXPECT_EQ(view_.since(), 1800);
    EXPECT_TRUE(h_.has_text("30m"));
}

TEST_F(PodsTab, NamespacesChangedLoadsTheTableWithPhases) {
    // A few frames first, so the selection arrives after the view has already drawn with none.
    f_.frames(2);
    load({named("default")});
    ASSERT_TRUE(until_text("api-1")) << h_.all_text();
    // The log line names the selected namespaces and the context.
    EXPECT_EQ(log_.count(Level::Info, "Loading pods for namespaces 'default' in context 'fake'"),
              1U);
    EXPECT_EQ(server_.requests_to("/api/v1/namespaces/default/pods").size(), 1U);
    for (const char* text : {"Pod", "Namespace", "api-2", "db-1"}) {
        EXPECT_TRUE(h_.has_text(text)) << text;
    }
    EXPECT_FALSE(h_.has_text("web-1"));
    // db-1 waits: a yellow dot; the running pods a green one.
    const gui::test::DrawnText* db = h_.find_text("db-1");
    ASSERT_NE(db, nullptr);
    bool yellow_dot = false;
    for (const auto& t : h_.texts()) {
        // Looks for the dot glyph on db-1's row (centres within 2 px); 223,216,86 is the Pending
        // colour in phase_look.
        if (t.text == "\u23FA" && std::abs(t.center().y - db->center().y) < 2.0F) {
            yellow_dot = t.color == IM_COL32(223, 216, 86, 255);
        }
    }
    EXPECT_TRUE(yellow_dot) << h_.all_text();
}

TEST_F(PodsTab, SelectAllWithAFilterTicksTheShownPodsAndNarrowingUnticks) {
    load({named("default"), named("web")});
    ASSERT_TRUE(until_text("web-1"));
    // Typed in capitals; the filter matches api-1 and api-2 only.
    type_filter("API");
    EXPECT_FALSE(h_.has_text("db-1"));
    // With a filter, Select all ticks only the shown pods, and the copies follow.
    click_select_all();
    EXPECT_TRUE(view_.selection().select_all);
    EXPECT_EQ(ticked(view_.pods_mut()), (Names{"api-1", "api-2"}));
    EXPECT_EQ(names_of(view_.selection().selected_pods), (Names{"api-1", "api-2"}));
    // Appending gives "API-2", which narrows the rows; api-1 is hidden, so its tick goes too.
    type_filter("-2");
    EXPECT_EQ(ticked(view_.pods_mut()), (Names{"api-2"}));
    EXPECT_EQ(names_of(view_.selection().selected_pods), (Names{"api-2"}));
}

TEST_F(PodsTab, SingleTickThenReloadKeepsTheCopiesAndLoadLogsSendsThem) {
    frame(); // the first frame's load finds no selection yet
    load({named("default")});
    ASSERT_TRUE(until_text("api-2"));
    // The button is disabled, so the click sends nothing.
    click_text("Load logs"); // disabled while nothing is ticked
    EXPECT_TRUE(loads().empty());

    click_text("api-2");
    EXPECT_EQ(ticked(view_.pods_mut()), (Names{"api-2"}));
    EXPECT_FALSE(view_.selection().select_all);
    EXPECT_TRUE(view_.selection().manual_selection);
    EXPECT_EQ(names_of(view_.selection().selected_pods), (Names{"api-2"}));

    EXPECT_EQ(server_.requests_to("/api/v1/namespaces/default/pods").size(), 1U);
    // A reload request: the old list is replaced, so the test waits until a list exists again.
    click_text("\U0001F503");
    ASSERT_TRUE(until([&] { return view_.pods_mut() != nullptr; }));
    ASSERT_TRUE(until_text("api-2"));
    EXPECT_EQ(server_.requests_to("/api/v1/namespaces/default/pods").size(), 2U);
    // The fresh list has no ticks, but the copies taken before the reload remain and are what Load
    // logs sends.
    EXPECT_TRUE(ticked(view_.pods_mut()).empty());
    EXPECT_EQ(names_of(view_.selection().selected_pods), (Names{"api-2"}));

    click_text("Load logs");
    const auto sent = loads();
    ASSERT_EQ(sent.size(), 1U);
    // The message carries the current span, the context and both containers of api-2; afterwards
    // the copies and the box are cleared.
    EXPECT_EQ(sent[0].data.since, 1800);
    EXPECT_EQ(sent[0].data.context, "fake");
    EXPECT_FALSE(sent[0].data.previous);
    ASSERT_EQ(sent[0].data.pods.size(), 1U);
    EXPECT_EQ(sent[0].data.pods[0].name, "api-2");
    EXPECT_EQ(sent[0].data.pods[0].containers, (Names{"app", "sidecar"}));
    EXPECT_FALSE(view_.selection().selected_pods.has_value());
    EXPECT_FALSE(view_.selection().select_all);
}

TEST_F(PodsTab, PreviousLogsButtonSendsThePodsWithPreviousAndClearsTheTicks) {
    load({named("default")});
    ASSERT_TRUE(until_text("api-1"));
    click_select_all();
    // Unticks one row of the three.
    click_text("api-1"); // after "Select all", unticking one keeps the others
    EXPECT_EQ(ticked(view_.pods_mut()), (Names{"api-2", "db-1"}));
    EXPECT_FALSE(view_.selection().select_all);

    // The previous-logs button, drawn as a glyph, sends the same kind of load with previous set.
    click_text("\U0001F5C4");
    const auto sent = loads();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_TRUE(sent[0].data.previous);
    EXPECT_EQ(sent[0].data.pods.size(), 2U);
    EXPECT_TRUE(ticked(view_.pods_mut()).empty());
    EXPECT_FALSE(view_.selection().selected_pods.has_value());
    // The load group is disabled again.
    click_text("\U0001F5C4");
    EXPECT_TRUE(loads().empty());
}

TEST_F(PodsTab, TypedDurationIsReadHeldAndShown) {
    load({named("default")});
    ASSERT_TRUE(until_text("api-1"));
    click_text("api-1"); // enables the load group
    struct Case {
        const char* typed;
        std::int64_t since;
        const char* shown;
    };
    // 1h 30m is 3600 + 1800 = 5400 s. 40d is held as 2678400 s, which is 31 × 86400, and shown as
    // "31d". A bare 45 ends as 60 s, shown as "1m".
    for (const Case& c :
         {Case{"1h 30m", 5400, "1h 30m"}, Case{"40d", 2678400, "31d"}, Case{"45", 60, "1m"}}) {
        // The span box is found by the text of the current value, which changes with each case.
        const gui::test::DrawnText* box =
            h_.find_text(format_since(static_cast<double>(view_.since())));
        ASSERT_NE(box, nullptr) << h_.all_text();
        // The click selects the whole text, so typing replaces it and Enter commits.
        h_.click(box->center()); // the whole text is selected
        f_.settle();
        h_.type(c.typed);
        h_.key(gui::Key::Enter);
        f_.settle();
        EXPECT_EQ(view_.since(), c.since) << c.typed;
        EXPECT_TRUE(h_.has_text(c.shown)) << c.typed << "\n" << h_.all_text();
    }
    click_text("Load logs");
    const auto sent = loads();
    ASSERT_EQ(sent.size(), 1U);
    // The last value entered, 60, goes out with the load.
    EXPECT_EQ(sent[0].data.since, 60);
}

TEST_F(PodsTab, FailedListLogsInEveryDrawnFrameAndShowsNoTable) {
    load({named("default"), named("locked")});
    // The list for default and locked fails because locked is forbidden.
    ASSERT_TRUE(until([&] { return log_.has_prefix(Level::Error, "Failed to load pods: "); }));
    const auto failures = [&] {
        std::size_t n = 0;
        for (const auto& r : log_.records()) {
            n += r.level == Level::Error && r.message.starts_with("Failed to load pods: ") ? 1 : 0;
        }
        return n;
    };
    const std::size_t before = failures();
    f_.frames(3);
    // The error is logged again in each drawn frame (three frames, three records), and unlike a
    // failed namespace list it raises no toast.
    EXPECT_EQ(failures(), before + 3);
    EXPECT_FALSE(h_.has_text("Pod"));
    EXPECT_FALSE(h_.has_text("api-1"));
    EXPECT_TRUE(ctx_.toasts.empty());
    // A new selection replaces the failed request.
    load({named("default")});
    ASSERT_TRUE(until_text("api-1"));
    const std::size_t settled = failures();
    f_.frames(3);
    EXPECT_EQ(failures(), settled);
}

TEST_F(PodsTab, ClearedNamespaceSelectionHidesALoadedList) {
    load({named("default")});
    ASSERT_TRUE(until_text("api-1"));
    // Clearing the selection directly, without a message, is enough: the view checks
    // selected_namespaces each frame.
    ctx_.selected_namespaces.reset();
    f_.frames(2);
    EXPECT_TRUE(h_.has_text("No namespace selected"));
    EXPECT_FALSE(h_.has_text("api-1"));
}

// Both tabs together: ticking a namespace in the "Context" tab reloads the pods.
class ContextAndPods : public PodsTab {
protected:
    // A third subscriber, so the namespace view also receives the messages.
    ContextAndPods() : context_view_(ctx_.subscribe_updates()) {}
    // Puts the two windows side by side, so a click can be aimed at either one.
    void draw_both() {
        in_window("Context", {0, 0}, {300, 500}, [this] { context_view_.show(ctx_); });
        in_window("Pods", {300, 0}, {500, 500}, [this] { view_.show(ctx_); });
    }
    NamespaceListView context_view_;
};

TEST_F(ContextAndPods, TickingANamespaceReloadsThePods) {
    // draw() draws only the pods, so these frames go through h_ with both windows drawn.
    const auto both = [this] { draw_both(); };
    ASSERT_TRUE(frames_until([&] { h_.frame(both); }, [&] { return h_.has_text("web"); }))
        << h_.all_text();
    EXPECT_TRUE(h_.has_text("No namespace selected"));
    const gui::test::DrawnText* web = h_.find_text("web");
    // Ticks "web" in the namespace list; the NamespacesChanged it publishes is what makes the pods
    // reload.
    h_.click(web->center());
    h_.settle(both);
    ASSERT_TRUE(frames_until([&] { h_.frame(both); }, [&] { return h_.has_text("web-1"); }))
        << h_.all_text();
    // Only web's pods are requested and shown; default was never selected.
    EXPECT_FALSE(h_.has_text("api-1"));
    EXPECT_EQ(server_.requests_to("/api/v1/namespaces/web/pods").size(), 1U);
}

} // namespace
} // namespace merovan::test
