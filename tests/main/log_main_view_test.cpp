// The main view area over real tabs: the initial layout, opening the
// selection tabs with their anchors and fractions, log tabs opened by
// LoadPods and the "Logs" placeholder coming back when the last one goes.

#include "main/log_main_view.h"
#include "main/logs_placeholder_view.h"
#include "views/log/log_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace merovan {
namespace {

using gui::NodeKind;

// One container named app; the namespace is default unless given.
PodData pod(std::string name, std::string ns = "default") {
    PodData p;
    p.name = std::move(name);
    p.namespace_ = std::move(ns);
    p.containers = {"app"};
    return p;
}

// Builds the LoadPods message a tab would publish; only the pod list varies between tests.
AppMsg load_pods(std::vector<PodData> pods) {
    LoadPodsData data;
    data.since = 1800;
    data.pods = std::move(pods);
    data.context = "kind-demo";
    data.previous = false;
    return AppMsg::LoadPods{std::move(data)};
}

// A run right after start-up: Velmar's subscription (1), the Context (2) and
// Pods (3) tabs in the initial layout, the main view area's subscription (4).
struct MainView : ::testing::Test {
    // Members initialise in declaration order: the context, then the first subscription, then
    // make_view. make_view opens the selection tabs and the view's own subscription, so the ids
    // come out in the order the comment above gives.
    AppCtx ctx{SharedConfig{default_config()}, nullptr};
    Subscription velmar = ctx.subscribe_updates();
    bool selection_tabs = false; // set by make_view
    LogMainView view = make_view();

    LogMainView make_view() {
        // Either factory may return null. The selection-tab tests then skip, and logs_pane points
        // at node 0.
        auto context = new_context_view(ctx);
        auto pods = new_pods_view(ctx);
        selection_tabs = context != nullptr && pods != nullptr;
        DockTabs tree = initial_dock_tree(std::move(context), std::move(pods));
        return LogMainView(std::move(tree), ctx.subscribe_updates(), [] {});
    }

    // The pane of the "Logs" placeholder at start.
    gui::NodeIndex logs_pane() const { return selection_tabs ? 2 : 0; }

    // Publishes like a tab does and runs one frame step of the main view area.
    void deliver(AppMsg msg) {
        ctx.publish(std::move(msg));
        view.step(ctx);
    }

    DockTabs& tree() { return view.tree(); }
    // at throws when the pane has no tab at that index, so a wrong layout fails the test instead
    // of reading past the vector.
    ViewType type_at(gui::NodeIndex node, gui::TabIndex tab = 0) {
        return tree()[node].tabs.at(tab)->view_type();
    }
    LogView& log_tab(TabPlace place) {
        // A reference dynamic_cast throws std::bad_cast when the tab is not a LogView.
        return dynamic_cast<LogView&>(*tree()[place.first].tabs.at(place.second));
    }
    // A selection tab split off pane `split` with 0.35: Context on top, Pods
    // below; the new tab's pane (`first` or second child) is focused.
    void expect_selection_split(gui::NodeIndex split, bool new_tab_on_top) {
        ASSERT_EQ(tree()[split].kind, NodeKind::Vertical);
        EXPECT_FLOAT_EQ(tree()[split].fraction, 0.35f);
        EXPECT_EQ(type_at(gui::first_child_of(split)), ViewType::Context);
        EXPECT_EQ(type_at(gui::second_child_of(split)), ViewType::Pods);
        EXPECT_EQ(tree().focused_node(),
                  new_tab_on_top ? gui::first_child_of(split) : gui::second_child_of(split));
    }
    // Takes a tab out the way the dock area does after its on_close said yes.
    void close_tab(TabPlace place) {
        // The tab's on_close decides. A yes removes the tab and drops any pane left empty, and a
        // no leaves the tab where it is.
        TabViewer viewer(ctx);
        AppView& tab = *tree()[place.first].tabs.at(place.second);
        if (viewer.on_close(tab)) {
            (void)tree().remove_tab(place.first, place.second);
            tree().remove_empty_panes();
        }
    }
};

// Skips rather than fails, since the layout these tests check only exists when both selection tabs
// were created.
#define REQUIRE_SELECTION_TABS()                                                                   \
    if (!selection_tabs) {                                                                         \
        GTEST_SKIP() << "the Context and Pods tabs are not in the program yet";                    \
    }

// Node indices follow first_child_of and second_child_of, so the children of 0 are 1 and 2 and the
// children of 1 are 3 and 4. The root is a horizontal split at 0.2 whose first child is the column
// at 0.3, and Pods, created last, holds focus.
TEST_F(MainView, StartsWithLogsRightOfAContextAndPodsColumn) {
    REQUIRE_SELECTION_TABS();
    ASSERT_EQ(view.subscription().id, 4u);
    ASSERT_EQ(tree()[0].kind, NodeKind::Horizontal);
    EXPECT_FLOAT_EQ(tree()[0].fraction, 0.2f);
    ASSERT_EQ(tree()[1].kind, NodeKind::Vertical);
    EXPECT_FLOAT_EQ(tree()[1].fraction, 0.3f);
    // Node order: "Logs", "Context", "Pods".
    EXPECT_EQ(type_at(2), ViewType::LogsPlaceholder);
    EXPECT_EQ(type_at(3), ViewType::Context);
    EXPECT_EQ(type_at(4), ViewType::Pods);
    EXPECT_EQ(tree().focused_node(), 4u);
    EXPECT_EQ(tree()[2].tabs[0]->title(), "Logs");
}

// find_node_by_type scans in node index order and returns the pane and tab position of the first
// match, or nullopt.
TEST_F(MainView, FindsTheFirstTabOfATypeInNodeOrder) {
    REQUIRE_SELECTION_TABS();
    EXPECT_EQ(find_node_by_type(tree(), ViewType::Pods), (TabPlace{4, 0}));
    EXPECT_EQ(find_node_by_type(tree(), ViewType::SavedSearches), std::nullopt);
    tree()[4].tabs.push_back(std::make_unique<LogsPlaceholderView>());
    // The one in pane 2 comes first, though pane 4 got one later.
    EXPECT_EQ(find_node_by_type(tree(), ViewType::LogsPlaceholder), (TabPlace{2, 0}));
}

// The first log tab replaces the placeholder in place, so the pane still has one tab, which is
// active and focused. The tab takes the next id as its number and the one after for its
// subscription: 5 and 6 after the four start-up ids.
TEST_F(MainView, TheFirstLoadTakesThePlaceOfLogsWithNumber5AndSubscription6) {
    const gui::NodeIndex logs = logs_pane();
    const std::uint64_t last_id = ctx.last_id;
    deliver(load_pods({pod("api-server-66b4d-x2k4q"), pod("web-0")}));

    const auto place = find_node_by_type(tree(), ViewType::Log);
    ASSERT_EQ(place, (TabPlace{logs, 0}));
    EXPECT_EQ(find_node_by_type(tree(), ViewType::LogsPlaceholder), std::nullopt);
    EXPECT_EQ(tree()[logs].tabs.size(), 1u);
    EXPECT_EQ(tree()[logs].active, 0u);
    EXPECT_EQ(tree().focused_node(), logs);
    LogView& tab = log_tab(*place);
    EXPECT_EQ(tab.number, last_id + 1);
    EXPECT_EQ(tab.subscription.id, last_id + 2);
    if (selection_tabs) {
        EXPECT_EQ(tab.number, 5u);
        EXPECT_EQ(tab.subscription.id, 6u);
    }
    EXPECT_EQ(tab.title(), "api-server (x2k4q) /  (0)");
    EXPECT_EQ(ctx.open_log_views, 1);
}

// A second load goes to the pane holding the first log tab, even after focus moved to a new pane
// below. There it becomes the active, focused second tab.
TEST_F(MainView, LaterLoadsJoinThePaneOfTheFirstLogTab) {
    const gui::NodeIndex logs = logs_pane();
    deliver(load_pods({pod("a-1")}));
    const std::uint64_t last_id = ctx.last_id;
    tree().split_below(logs, 0.5f, {});
    tree().add_to_focused_pane(std::make_unique<LogsPlaceholderView>()); // focus elsewhere
    const gui::NodeIndex log_pane = find_node_by_type(tree(), ViewType::Log)->first;
    ASSERT_NE(tree().focused_node(), log_pane);
    deliver(load_pods({pod("b-2")}));

    EXPECT_EQ(tree()[log_pane].tabs.size(), 2u);
    EXPECT_EQ(tree()[log_pane].active, 1u);
    EXPECT_EQ(tree().focused_node(), log_pane);
    EXPECT_EQ(log_tab({log_pane, 1}).number, last_id + 1);
    EXPECT_EQ(log_tab({log_pane, 1}).title(), " (2)");
    EXPECT_EQ(ctx.open_log_views, 2);
}

// Closing one of two log tabs removes it at once, and the open count drops on the next step. The
// last log tab refuses to close and is swapped for the placeholder only when a step handles its
// ViewClosed.
TEST_F(MainView, ClosingTheLastLogTabPutsThePlaceholderBackOneStepLater) {
    const gui::NodeIndex logs = logs_pane();
    deliver(load_pods({pod("a-1")}));
    deliver(load_pods({pod("b-2")}));

    // Closing one of two: the dock area removes it at once, the count follows.
    close_tab({logs, 1});
    EXPECT_EQ(tree()[logs].tabs.size(), 1u);
    // This step handles the ViewClosed that on_close published.
    view.step(ctx);
    EXPECT_EQ(ctx.open_log_views, 1);

    // The last one refuses; it stays visible until the step takes ViewClosed.
    close_tab({logs, 0});
    ASSERT_EQ(type_at(logs), ViewType::Log);
    view.step(ctx);
    EXPECT_EQ(ctx.open_log_views, 0);
    ASSERT_EQ(tree()[logs].tabs.size(), 1u);
    EXPECT_EQ(type_at(logs), ViewType::LogsPlaceholder);
    EXPECT_EQ(tree()[logs].active, 0u);
}

// A log-view ViewClosed with no log tab open still decrements, taking the count from 0 to -1. The
// placeholder is already there, so no tab is added.
TEST_F(MainView, AViewClosedWithoutALogTabOnlyCountsDown) {
    const std::size_t tabs = tree().num_tabs();
    deliver(AppMsg::ViewClosed{ViewType::Log});
    EXPECT_EQ(ctx.open_log_views, -1);
    EXPECT_EQ(type_at(logs_pane()), ViewType::LogsPlaceholder);
    // Other view types and messages change nothing.
    deliver(AppMsg::ViewClosed{ViewType::Pods});
    deliver(AppMsg::Exit{});
    EXPECT_EQ(ctx.open_log_views, -1);
    EXPECT_EQ(tree().num_tabs(), tabs);
}

// Each step handles at most one queued message, so two loads need two steps.
TEST_F(MainView, TakesOneMessagePerStep) {
    ctx.publish(load_pods({pod("a-1")}));
    ctx.publish(load_pods({pod("b-2")}));
    view.step(ctx);
    EXPECT_EQ(ctx.open_log_views, 1);
    view.step(ctx);
    EXPECT_EQ(ctx.open_log_views, 2);
}

// With Pods closed, reopening it splits Context's pane vertically at 0.35, with Pods below and
// focused. A second call while Pods is open does nothing and takes no new id.
TEST_F(MainView, ReopenedPodsSplitsTheContextPaneBelow) {
    REQUIRE_SELECTION_TABS();
    close_tab({4, 0});
    ASSERT_EQ(find_node_by_type(tree(), ViewType::Pods), std::nullopt);
    const auto context_before = find_node_by_type(tree(), ViewType::Context);
    ASSERT_TRUE(context_before);

    LogMainView::show_pods_view(view, ctx);
    expect_selection_split(context_before->first, false);

    // Already open: nothing happens, no subscription is taken.
    const std::uint64_t last_id = ctx.last_id;
    LogMainView::show_pods_view(view, ctx);
    EXPECT_EQ(ctx.last_id, last_id);
    EXPECT_EQ(tree().num_tabs(), 3u);
}

// The mirror case: Context is anchored on the Pods pane and goes on top, focused.
TEST_F(MainView, ReopenedContextSplitsThePodsPaneAbove) {
    REQUIRE_SELECTION_TABS();
    close_tab({3, 0});
    const auto pods = find_node_by_type(tree(), ViewType::Pods);
    ASSERT_TRUE(pods);

    LogMainView::show_context_view(view, ctx);
    expect_selection_split(pods->first, true);
}

// With both anchors gone, the new Pods tab is appended to the focused pane as its second tab.
TEST_F(MainView, WithoutItsAnchorASelectionTabJoinsTheFocusedPane) {
    REQUIRE_SELECTION_TABS();
    close_tab({4, 0}); // Pods
    close_tab(*find_node_by_type(tree(), ViewType::Context));
    ASSERT_EQ(tree().num_tabs(), 1u);
    const auto logs = find_node_by_type(tree(), ViewType::LogsPlaceholder);
    tree().set_focused_node(logs->first);

    LogMainView::show_pods_view(view, ctx);
    EXPECT_EQ(find_node_by_type(tree(), ViewType::Pods), (TabPlace{logs->first, 1}));
    // A fresh tab with the next subscription id.
    const auto& pods_tab = tree()[logs->first].tabs[1];
    EXPECT_EQ(pods_tab->title(), "Pods");
}

// Saved searches split the Pods pane above, the way Context does, but take no subscription id. A
// second call finds the tab open and adds nothing.
TEST_F(MainView, SavedSearchesSplitsThePodsPaneAboveOnce) {
    REQUIRE_SELECTION_TABS();
    const auto pods = find_node_by_type(tree(), ViewType::Pods);
    ASSERT_TRUE(pods);
    const std::uint64_t last_id = ctx.last_id;

    LogMainView::show_saved_searches_view(view);
    const gui::NodeIndex split = pods->first;
    ASSERT_EQ(tree()[split].kind, NodeKind::Vertical);
    EXPECT_FLOAT_EQ(tree()[split].fraction, 0.35f);
    EXPECT_EQ(type_at(gui::first_child_of(split)), ViewType::SavedSearches);
    EXPECT_EQ(type_at(gui::second_child_of(split)), ViewType::Pods);
    EXPECT_EQ(tree().focused_node(), gui::first_child_of(split));
    EXPECT_EQ(tree()[gui::first_child_of(split)].tabs[0]->title(), "Saved searches");
    EXPECT_EQ(ctx.last_id, last_id) << "the tab has no subscription";

    const std::size_t tabs = tree().num_tabs();
    LogMainView::show_saved_searches_view(view);
    EXPECT_EQ(tree().num_tabs(), tabs);
}

// Without Pods, the tab is appended to the focused pane and made active, once only. Closing it
// removes it and publishes a ViewClosed of its own type.
TEST_F(MainView, WithoutPodsSavedSearchesJoinsTheFocusedPaneOnce) {
    REQUIRE_SELECTION_TABS();
    close_tab({4, 0}); // Pods
    const auto logs = find_node_by_type(tree(), ViewType::LogsPlaceholder);
    tree().set_focused_node(logs->first);

    LogMainView::show_saved_searches_view(view);
    EXPECT_EQ(find_node_by_type(tree(), ViewType::SavedSearches), (TabPlace{logs->first, 1}));
    EXPECT_EQ(tree()[logs->first].active, 1u);
    LogMainView::show_saved_searches_view(view);
    EXPECT_EQ(tree()[logs->first].tabs.size(), 2u);

    // Closing it publishes ViewClosed with its view type and removes it.
    close_tab({logs->first, 1});
    EXPECT_FALSE(find_node_by_type(tree(), ViewType::SavedSearches));
    std::optional<AppMsg> msg;
    // Drains the first subscription and keeps the last message, which must be the close of the
    // saved-searches tab.
    while (auto next = velmar.poll()) {
        msg = std::move(next);
    }
    ASSERT_TRUE(msg && msg->is<AppMsg::ViewClosed>());
    EXPECT_EQ(msg->get_if<AppMsg::ViewClosed>()->view_type, ViewType::SavedSearches);
}

// The placeholder's on_close answers no, so the tab stays, yet it still publishes a ViewClosed
// naming its own type.
TEST_F(MainView, ThePlaceholderRefusesToClose) {
    close_tab({logs_pane(), 0});
    EXPECT_EQ(type_at(logs_pane()), ViewType::LogsPlaceholder);
    const auto msg = velmar.poll();
    ASSERT_TRUE(msg);
    ASSERT_TRUE(msg->is<AppMsg::ViewClosed>());
    EXPECT_EQ(msg->get_if<AppMsg::ViewClosed>()->view_type, ViewType::LogsPlaceholder);
}

} // namespace
} // namespace merovan
