// Velmar's frame step in real headless frames, built by the real app creator.

#include "config/config.h"
#include "main/app_creator.h"
#include "main/style.h"
#include "main/velmar.h"
#include "platform/gui/storage.h"
#include "platform/gui/testing/headless_frame.h"
#include "platform/logging/log.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "views/log/log_view.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace merovan {
namespace {

using gui::Key;
using gui::Modifiers;

// Members are built in declaration order: the temporary directory and environment come first, so
// create_velmar in the velmar initializer already sees them, and h must come before velmar.
struct VelmarFrames : ::testing::Test {
    // No cluster here: the Context tab finds no kubeconfig (never the user's own).
    test::TempDir dir;
    // A path inside the temporary directory that never exists.
    test::ScopedEnv kubeconfig{"KUBECONFIG", (dir.path() / "no-kubeconfig").string()};
    // Nor a version check (tested in tests/update).
    test::ScopedEnv no_update_check{"MEROVAN_UPDATE_URL", ""};
    gui::test::HeadlessFrame h{ImVec2(1280.0f, 800.0f)};
    std::unique_ptr<Velmar> velmar = create(std::nullopt);
    // Set once any frame_step returns true, and never cleared.
    bool closed = false;

    // The empty lambda is a repaint callback that does nothing. On failure it records a non-fatal
    // error and returns null, so tests can ASSERT_TRUE(velmar).
    std::unique_ptr<Velmar> create(const std::optional<std::string>& stored) {
        Result<std::unique_ptr<Velmar>> made = create_velmar(h.ctx(), stored, [] {});
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made ? std::move(made.value()) : nullptr;
    }
    void frame() {
        // frame_step runs before the ||, so it is called every frame even after closing.
        h.frame([&] { closed = velmar->frame_step(h.ctx()) || closed; });
    }
    void settle() {
        h.settle([&] { closed = velmar->frame_step(h.ctx()) || closed; });
    }
    // A failed ASSERT here only leaves the helper; the calling test carries on.
    void click_text(std::string_view text) {
        const gui::test::DrawnText* t = h.find_text(text);
        ASSERT_NE(t, nullptr) << text << " not drawn in:\n" << h.all_text();
        h.click(t->center());
        settle();
    }
    void hover_text(std::string_view text) {
        const gui::test::DrawnText* t = h.find_text(text);
        ASSERT_NE(t, nullptr) << text << " not drawn in:\n" << h.all_text();
        h.move_mouse(t->center());
        settle();
    }
    // The first frames, then no notification (the missing kubeconfig raises
    // one), so that nothing asks for frames until the test's input.
    void quiet() {
        // Three frames, then the start-up toast cleared; the loop must then go idle with no input.
        h.frames(3, [&] { closed = velmar->frame_step(h.ctx()) || closed; });
        ctx().toasts.clear();
        ASSERT_TRUE(h.run_loop([&] { return velmar->frame_step(h.ctx()); }).idle);
    }
    AppCtx& ctx() { return velmar->app_ctx(); }
    DockTabs& tree() { return velmar->log_main_view().tree(); }
};

// Creation takes subscription ids 1 to 4, and the log main view holds the fourth.
TEST_F(VelmarFrames, TheFirstFourSubscriptionsAreTakenInOrder) {
    ASSERT_TRUE(velmar);
    EXPECT_EQ(ctx().last_id, 4u);
    EXPECT_EQ(velmar->log_main_view().subscription().id, 4u);
    frame();
    EXPECT_TRUE(h.has_text("Context")) << h.all_text();
    EXPECT_TRUE(h.has_text("Pods"));
    EXPECT_TRUE(h.has_text("Logs"));
    EXPECT_TRUE(h.has_text("No logs loaded."));
    EXPECT_TRUE(h.has_text("File"));
    EXPECT_TRUE(h.has_text("View"));
}

// One message is taken per frame: the second and third frames take the first two messages, and
// Exit is taken and closes the window in the fourth.
TEST_F(VelmarFrames, ExitBehindTwoQueuedMessagesClosesTwoFramesLater) {
    frame();
    ctx().publish(AppMsg::NamespacesChanged{});
    ctx().publish(AppMsg::ViewClosed{ViewType::SavedSearches});
    ctx().publish(AppMsg::Exit{});
    frame();
    EXPECT_FALSE(closed);
    frame();
    EXPECT_FALSE(closed);
    frame();
    EXPECT_TRUE(closed);
}

TEST_F(VelmarFrames, FileExitPublishesExitAndClosesInALaterFrame) {
    frame();
    click_text("File");
    ASSERT_TRUE(h.has_text("Exit"));
    h.click(h.find_text("Exit")->center());
    // Up to five frames for the published Exit to be taken.
    for (int i = 0; i < 5 && !closed; ++i) {
        frame();
    }
    EXPECT_TRUE(closed);
}

// The window's frame loop: frames only while something wants one.
gui::test::HeadlessFrame::LoopEnd run_loop(gui::test::HeadlessFrame& h, Velmar& velmar,
                                           std::chrono::milliseconds wait = {}) {
    // At most 300 frames; wait defaults to zero.
    return h.run_loop([&] { return velmar.frame_step(h.ctx()); }, 300, wait);
}

// quiet makes the loop start idle, so closing can only come from frames the Exit click itself asks
// for.
TEST_F(VelmarFrames, FileExitWithNoLaterInputEndsTheFrameLoop) {
    quiet();
    h.click(h.find_text("File")->center());
    ASSERT_TRUE(run_loop(h, *velmar).idle);
    ASSERT_TRUE(h.has_text("Exit")) << h.all_text();
    // The pointer stays on "Exit": the frames that follow the click take the
    // published Exit and close the window.
    h.click(h.find_text("Exit")->center());
    const auto end = run_loop(h, *velmar);
    EXPECT_TRUE(end.closed) << "the loop went idle after " << end.frames << " frames";
}

// After the theme click, the loop must redraw the still-open menus in the new text colour without
// further input.
TEST_F(VelmarFrames, ThemeMochaRedrawsTheOpenMenusWithoutFurtherInput) {
    quiet();
    click_text("View");
    hover_text("Theme");
    ASSERT_TRUE(h.has_text("Mocha")) << h.all_text();
    h.click(h.find_text("Mocha")->center());
    ASSERT_TRUE(run_loop(h, *velmar).idle);
    ASSERT_EQ(ctx().config.borrow()->theme, Theme::Mocha);
    // The open menus were drawn again in the new look.
    const gui::test::DrawnText* entry = h.find_text("Macchiato");
    ASSERT_NE(entry, nullptr) << h.all_text();
    EXPECT_EQ(entry->color, ImGui::GetColorU32(ImGuiCol_Text));
    const gui::test::DrawnText* file = h.find_text("File");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->color, ImGui::GetColorU32(ImGuiCol_Text));
}

TEST(VelmarRepaint, MessagesPublishedOutsideInputAreTakenWithoutFurtherInput) {
    test::TempDir dir;
    test::ScopedEnv kubeconfig{"KUBECONFIG", (dir.path() / "no-kubeconfig").string()};
    gui::test::HeadlessFrame h;
    Result<std::unique_ptr<Velmar>> made =
        create_velmar(h.ctx(), std::nullopt, h.ctx().repaint_fn());
    ASSERT_TRUE(made) << made.error().message;
    Velmar& velmar = *made.value();
    h.frames(3, [&] { (void)velmar.frame_step(h.ctx()); });
    // Without the start-up notification (no kubeconfig) only the messages ask.
    velmar.app_ctx().toasts.clear();
    ASSERT_TRUE(run_loop(h, velmar).idle);
    // Exit behind two other messages: one message is taken per frame, and
    // each frame that takes one while more wait asks for the next.
    velmar.app_ctx().publish(AppMsg::NamespacesChanged{});
    velmar.app_ctx().publish(AppMsg::ViewClosed{ViewType::SavedSearches});
    velmar.app_ctx().publish(AppMsg::Exit{});
    const auto end = run_loop(h, velmar);
    EXPECT_TRUE(end.closed) << "the loop went idle after " << end.frames << " frames";
    // At least one frame per queued message.
    EXPECT_GE(end.frames, 3);
}

// Alt+C is a no-op while a Context tab exists: no new tab and no new subscription id.
TEST_F(VelmarFrames, AltCOpensContextOnlyWhenItIsNotOpen) {
    frame();
    const std::size_t tabs = tree().num_tabs();
    const std::uint64_t ids = ctx().last_id;
    h.key(Key::C, Modifiers::alt_only());
    settle();
    EXPECT_EQ(tree().num_tabs(), tabs);
    EXPECT_EQ(ctx().last_id, ids);

    const auto context = find_node_by_type(tree(), ViewType::Context);
    ASSERT_TRUE(context);
    (void)tree().remove_tab(context->first, context->second);
    // Removing the tab leaves an empty pane, which is dropped so the Context view is truly gone.
    tree().remove_empty_panes();
    h.key(Key::C, Modifiers::alt_only());
    settle();
    const auto reopened = find_node_by_type(tree(), ViewType::Context);
    ASSERT_TRUE(reopened);
    // Reopening takes exactly one new subscription id.
    EXPECT_EQ(ctx().last_id, ids + 1);
    // Split off above the "Pods" pane.
    const auto pods = find_node_by_type(tree(), ViewType::Pods);
    ASSERT_TRUE(pods);
    EXPECT_EQ(gui::parent_of(reopened->first), gui::parent_of(pods->first));
    // Same parent as the Pods pane, and at the index just before it.
    EXPECT_EQ(reopened->first + 1, pods->first);
    // Ctrl+Alt+C is not the shortcut.
    (void)tree().remove_tab(reopened->first, reopened->second);
    tree().remove_empty_panes();
    // Built by position like the Alt-only case but with a second modifier set; it must not reopen
    // the view.
    h.key(Key::C, Modifiers{true, true, false});
    settle();
    EXPECT_FALSE(find_node_by_type(tree(), ViewType::Context));
}

// Removes Pods, then checks that the View menu lists the shortcuts and that choosing Pods reopens
// it and closes the menu.
TEST_F(VelmarFrames, TheViewMenuShowsTheShortcutsAndOpensAClosedTab) {
    frame();
    const auto pods = find_node_by_type(tree(), ViewType::Pods);
    (void)tree().remove_tab(pods->first, pods->second);
    tree().remove_empty_panes();
    frame();
    click_text("View");
    EXPECT_TRUE(h.has_text("Alt+C")) << h.all_text();
    EXPECT_TRUE(h.has_text("Alt+P"));
    EXPECT_TRUE(h.has_text("Alt+S"));
    EXPECT_TRUE(h.has_text("Saved searches"));
    EXPECT_TRUE(h.has_text("Theme"));
    click_text("Pods");
    EXPECT_TRUE(find_node_by_type(tree(), ViewType::Pods));
    // The menu closed.
    EXPECT_FALSE(h.has_text("Alt+P"));
}

// The choice is stored in config and applied in the same settle, while the Theme submenu and the
// View menu stay open.
TEST_F(VelmarFrames, ThemeSubmenuAppliesTheChoiceAtOnceAndStaysOpen) {
    frame();
    click_text("View");
    hover_text("Theme");
    ASSERT_TRUE(h.has_text("Mocha")) << h.all_text();
    click_text("Mocha");
    EXPECT_EQ(ctx().config.borrow()->theme, Theme::Mocha);
    EXPECT_TRUE(h.has_text("Macchiato")) << "the submenu closed";
    EXPECT_TRUE(h.has_text("Alt+C")) << "the View menu closed";

    gui::test::HeadlessFrame fresh;
    apply_theme(fresh.ctx(), Theme::Mocha);
    // A fresh frame with Mocha applied gives the expected panel fill.
    EXPECT_TRUE(gui::same_color(h.ctx().visuals().panel_fill, fresh.ctx().visuals().panel_fill));

    // The save hook stores it.
    const auto text = velmar->settings_to_save(std::filesystem::path(::testing::TempDir()));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("theme:Mocha"), std::string::npos);
}

// write_config makes the stored text; the theme and context are read from it. The menu margins and
// the font families come from the creator whatever was stored.
TEST_F(VelmarFrames, StoredSettingsAreReadAndTheirThemeApplied) {
    AppConfig config = default_config();
    config.theme = Theme::Mocha;
    config.context = "prod-eu";
    velmar.reset();
    velmar = create(write_config(config));
    ASSERT_TRUE(velmar);
    EXPECT_EQ(ctx().config.borrow()->theme, Theme::Mocha);
    EXPECT_EQ(ctx().config.borrow()->context, "prod-eu");
    EXPECT_FLOAT_EQ(h.ctx().style().spacing.menu_margin.x, 5.0f);
    EXPECT_FLOAT_EQ(h.ctx().style().spacing.menu_margin.y, 5.0f);
    const auto fonts = h.ctx().font_definitions();
    EXPECT_EQ(fonts.families.at(gui::FontFamily::Proportional).front(), "RegularFont");
    EXPECT_EQ(fonts.families.at(gui::FontFamily::Monospace).front(), "MonoFont");
}

TEST_F(VelmarFrames, AnUnreadableStoredRecordIsKeptByTheFirstSaveBeforeItIsReplaced) {
    // A record the user edited by hand: its query does not compile.
    const std::string unreadable =
        "(saved_searches:[(id:\"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b\",name:\"Mine\","
        "query:\"(\",color:((1,2,3,255)),icon:'x',default:true)],theme:Mocha)";
    const std::filesystem::path storage_dir = dir.path() / "data";
    {
        gui::Storage storage(storage_dir);
        storage.set_string("config", unreadable);
    }
    gui::Storage storage(storage_dir);
    velmar.reset();
    velmar = create(storage.get_string("config"));
    ASSERT_TRUE(velmar);
    // The stored text fails to parse, so the app starts from the defaults, whose theme is Light.
    EXPECT_EQ(ctx().config.borrow()->theme, Theme::Light); // the defaults
    frame();
    frame();

    // The first save: the unreadable text goes to a file of its own, then the
    // record in use replaces it in the storage.
    velmar->save(storage);
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(storage_dir)) {
        if (entry.path().filename().string().starts_with("config.unreadable-")) {
            kept.push_back(entry.path());
        }
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::read_file(kept[0]), unreadable);
    const std::optional<std::string> saved = storage.get_string("config");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(parse_config(*saved)) << *saved;
    EXPECT_NE(saved->find("theme:Light"), std::string::npos);

    // A later save writes no second copy.
    velmar->save(storage);
    // The copy count must stay at one after a second save.
    std::size_t copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(storage_dir)) {
        copies += entry.path().filename().string().starts_with("config.unreadable-") ? 1 : 0;
    }
    EXPECT_EQ(copies, 1u);
}

// One fake pod with two containers holding three lines in all. LoadPods is published directly,
// with no clicks, and frames run until the log tab holds all three rows.
TEST(VelmarWithCluster, LoadPodsOpensALogTabWhoseStreamDeliversItsLines) {
    test::FakeApiServer server(R"({"pods": [{"name": "web-5d9c-x2k4q", "namespace": "default",
        "containers": ["app", "sidecar"],
        "logs": {"app": {"lines": ["GET / 200", "GET /cart 500 error upstream"]},
                 "sidecar": {"lines": ["proxy ready"]}}}]})");
    const test::ScopedEnv kubeconfig("KUBECONFIG", server.write_kubeconfig().string());

    gui::test::HeadlessFrame h;
    Result<std::unique_ptr<Velmar>> made = create_velmar(h.ctx(), std::nullopt, [] {});
    ASSERT_TRUE(made) << made.error().message;
    Velmar& velmar = *made.value();
    const auto draw = [&] { (void)velmar.frame_step(h.ctx()); };
    h.frame(draw);

    PodData pod;
    pod.name = "web-5d9c-x2k4q";
    pod.namespace_ = "default";
    pod.containers = {"app", "sidecar"};
    LoadPodsData request;
    request.since = 1800;
    request.pods = {pod};
    request.context = "fake";
    velmar.app_ctx().publish(AppMsg::LoadPods{request});

    // The log tab, once the main view area has opened it.
    const auto log_tab = [&]() -> LogView* {
        DockTabs& tree = velmar.log_main_view().tree();
        const auto place = find_node_by_type(tree, ViewType::Log);
        // The tree is indexed by node, then by tab; the cast gives the LogView needed for its row
        // count.
        return place ? dynamic_cast<LogView*>(tree[place->first].tabs[place->second].get())
                     : nullptr;
    };
    // The line worker fills the store on the runtime; frames keep coming.
    LogView* tab = nullptr;
    (void)test::frames_until([&] { h.frame(draw); },
                             [&] {
                                 tab = log_tab();
                                 return tab != nullptr && tab->get_row_count() >= 3;
                             });
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->get_row_count(), 3u);
    // The title comes from pod_title_part on the pod name.
    EXPECT_EQ(tab->title(), "web (x2k4q)");
    // Numbered after the four subscriptions taken at start-up.
    EXPECT_EQ(tab->number, 5u);
    EXPECT_EQ(velmar.app_ctx().open_log_views, 1);
    EXPECT_FALSE(find_node_by_type(velmar.log_main_view().tree(), ViewType::LogsPlaceholder));
    // One stream per container, with the history of the request.
    const auto logs = server.requests_to("/api/v1/namespaces/default/pods/web-5d9c-x2k4q/log");
    // One log request per container.
    EXPECT_EQ(logs.size(), 2u);
}

// The last drawn run of exactly `text`, or null.
const gui::test::DrawnText* last_text(const gui::test::HeadlessFrame& h, std::string_view text) {
    const gui::test::DrawnText* found = nullptr;
    // Every match is kept in turn, so the last drawn run wins.
    for (const gui::test::DrawnText& t : h.texts()) {
        if (t.text == text) {
            found = &t;
        }
    }
    return found;
}

TEST(VelmarWithCluster, LoadLogsPreviousLogsAndClosingTheLastTabActWithoutFurtherInput) {
    test::FakeApiServer server(R"({"pods": [{"name": "web-5d9c-x2k4q", "namespace": "default",
        "containers": ["app"],
        "logs": {"app": {"lines": ["GET / 200", "GET /cart 500", "GET /health 200"]}}}]})");
    const test::ScopedEnv kubeconfig("KUBECONFIG", server.write_kubeconfig().string());

    gui::test::HeadlessFrame h;
    Result<std::unique_ptr<Velmar>> made =
        create_velmar(h.ctx(), std::nullopt, h.ctx().repaint_fn());
    ASSERT_TRUE(made) << made.error().message;
    Velmar& velmar = *made.value();
    DockTabs& tree = velmar.log_main_view().tree();
    // Only the frames the window's loop would draw: while input waits, the
    // GUI settles or something (a spinner, a line worker) asks for a frame.
    const auto step = [&] { return velmar.frame_step(h.ctx()); };
    // Runs the window loop in chunks of up to 50 frames, waiting up to 500 ms for input, and
    // checks ready after each chunk. It stops early once the loop goes idle, and after 30 seconds
    // at most.
    const auto until = [&](const auto& ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto end = h.run_loop(step, 50, std::chrono::milliseconds(500));
            if (ready()) {
                return true;
            }
            if (end.idle) {
                return false; // nothing more happens without input
            }
        }
        return false;
    };
    // EXPECT rather than ASSERT because the lambda returns a value; callers ASSERT on that value.
    const auto click = [&](std::string_view text) {
        const gui::test::DrawnText* t = h.find_text(text);
        EXPECT_NE(t, nullptr) << text << " not drawn in:\n" << h.all_text();
        if (t != nullptr) {
            h.click(t->center());
        }
        return t != nullptr;
    };
    // Walks every node and every tab in tree order, so tabs[1] is the second log tab found.
    const auto log_tabs = [&] {
        std::vector<LogView*> tabs;
        for (gui::NodeIndex n = 0; n < tree.size(); ++n) {
            for (auto& tab : tree[n].tabs) {
                if (auto* log_tab = dynamic_cast<LogView*>(tab.get())) {
                    tabs.push_back(log_tab);
                }
            }
        }
        return tabs;
    };

    h.frame([&] { (void)step(); });
    // Namespaces and pods load asynchronously, so each click waits until its text has been drawn.
    ASSERT_TRUE(until([&] { return h.has_text("default"); })) << h.all_text();
    ASSERT_TRUE(click("default"));
    ASSERT_TRUE(until([&] { return h.has_text("web-5d9c-x2k4q"); })) << h.all_text();

    // "Load logs": the tab opens and its lines arrive.
    ASSERT_TRUE(click("web-5d9c-x2k4q"));
    ASSERT_TRUE(until([&] { return h.has_text("Load logs"); }));
    ASSERT_TRUE(click("Load logs"));
    ASSERT_TRUE(until([&] {
        const auto tabs = log_tabs();
        return tabs.size() == 1 && tabs[0]->get_row_count() == 3 && h.has_text("GET /cart 500");
    })) << h.all_text();

    // "🗄": a second tab over the previous instance's log (none here: the
    // server's refusal arrives as its one line).
    ASSERT_TRUE(until([&] { return h.has_text("web-5d9c-x2k4q"); })) << h.all_text();
    ASSERT_TRUE(click("web-5d9c-x2k4q"));
    // A ready that is always true just runs one chunk of frames so the pod click takes effect.
    ASSERT_TRUE(until([&] { return true; }));
    ASSERT_TRUE(click("\U0001F5C4"));
    // The second tab gets a single row: the server's refusal to return a previous log.
    ASSERT_TRUE(until([&] {
        const auto tabs = log_tabs();
        return tabs.size() == 2 && tabs[1]->get_row_count() == 1 &&
               h.find_text_containing("previous terminated container") != nullptr;
    })) << h.all_text();
    bool previous_asked = false;
    for (const auto& request :
         server.requests_to("/api/v1/namespaces/default/pods/web-5d9c-x2k4q/log")) {
        // At least one log request must ask for the previous instance.
        previous_asked = previous_asked || request.query.find("previous=true") != std::string::npos;
    }
    EXPECT_TRUE(previous_asked);

    // Closing both tabs with their close buttons: the second goes at once,
    // the last one gives its place back to "Logs" in a following frame.
    const auto close_tab = [&] {
        const gui::test::DrawnText* title = last_text(h, "web (x2k4q)");
        ASSERT_NE(title, nullptr) << h.all_text();
        const float x = title->max.x + ImGui::GetStyle().ItemInnerSpacing.x + title->size * 0.5f;
        h.click(ImVec2(x, title->center().y));
    };
    close_tab();
    ASSERT_TRUE(until([&] { return log_tabs().size() == 1; })) << h.all_text();
    // The remaining tab draws its lines again before it is closed.
    ASSERT_TRUE(until([&] { return h.has_text("GET /cart 500"); })) << h.all_text();
    close_tab();
    EXPECT_TRUE(until([&] { return log_tabs().empty() && h.has_text("No logs loaded."); }))
        << h.all_text();
    // No log view is counted as open once both are closed.
    EXPECT_EQ(velmar.app_ctx().open_log_views, 0);
}

} // namespace
} // namespace merovan
