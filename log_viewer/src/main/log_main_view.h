#pragma once
// The main view area: owns the dock tree in which every tab of the window
// lives. It starts with the initial layout ("Logs" with "Context" split off to
// its left and "Pods" below "Context"), opens the selection tabs when the View
// menu or a shortcut asks, and once per frame takes one message from its own
// subscription: LoadPods opens a log tab, ViewClosed of a log tab counts the
// log tabs down and puts the "Logs" placeholder back when the last one goes.

#include "app_ctx.h"
#include "app_view.h"
#include "platform/async/repaint.h"
#include "platform/gui/dock_tree.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace merovan {

// The dock tree of the window: every tab an owned view.
using DockTabs = gui::DockTree<std::unique_ptr<AppView>>;
// A tab's place: its pane's node index and its index within the pane.
using TabPlace = std::pair<gui::NodeIndex, gui::TabIndex>;

// The first tab of this view type, visiting panes in node order and each
// pane's tabs in tab order; nothing when no such tab exists.
std::optional<TabPlace> find_node_by_type(const DockTabs& tree, ViewType view_type);

// A new "Context" tab in its initial state around a new subscription.
std::unique_ptr<AppView> new_context_view(AppCtx& ctx);
// A new "Pods" tab in its initial state around a new subscription.
std::unique_ptr<AppView> new_pods_view(AppCtx& ctx);

// The layout at start: the "Logs" placeholder, `context_view` split off to its
// left with 0.2, `pods_view` split off below the "Context" pane with 0.3 and
// focused. Node order: "Logs", "Context", "Pods". A null view is left out.
DockTabs initial_dock_tree(std::unique_ptr<AppView> context_view,
                           std::unique_ptr<AppView> pods_view);

class LogMainView {
public:
    // The main view area over a tree (the initial layout at start) with its
    // own subscription (id 4 at start, taken after the initial layout).
    // `repaint` asks the GUI for a new frame; log tabs hand it to their line
    // worker, which calls it from runtime threads after each batch.
    LogMainView(DockTabs tree, Subscription subscription, async::RepaintFn repaint);

    // Opens a "Context" tab unless one exists: split off above the first
    // "Pods" pane with 0.35, else added to the focused pane.
    static void show_context_view(LogMainView& view, AppCtx& ctx);
    // Opens a "Pods" tab unless one exists: split off below the first
    // "Context" pane with 0.35 (Context keeps the top), else added to the focused pane.
    static void show_pods_view(LogMainView& view, AppCtx& ctx);
    // Opens a "Saved searches" tab unless one exists: split off above the
    // first "Pods" pane with 0.35, else added to the focused pane.
    static void show_saved_searches_view(LogMainView& view);

    // The frame step, run as the body of the central panel; draws nothing.
    // Takes at most one message: LoadPods opens a log tab, ViewClosed with
    // the log tab's type closes one out; everything else is discarded.
    void step(AppCtx& ctx);

    DockTabs& tree() { return tree_; }
    const DockTabs& tree() const { return tree_; }
    const Subscription& subscription() const { return subscription_; }

private:
    void open_log_tab(AppCtx& ctx, LoadPodsData request);
    void close_out_log_tab(AppCtx& ctx);
    // Splits the first pane holding an `anchor_type` tab on `side` with 0.35
    // for `tab`, or adds `tab` to the focused pane without such a tab.
    void place_selection_tab(ViewType anchor_type, gui::SplitSide side,
                             std::unique_ptr<AppView> tab);

    DockTabs tree_;
    Subscription subscription_;
    async::RepaintFn repaint_;
};

} // namespace merovan
