/*
 * Builds and rearranges the window's dock tree: the start layout, selection tabs split off beside
 * a related pane, and log tabs opened from LoadPods messages. step takes one subscription message
 * per frame. open_log_tab and close_out_log_tab keep ctx.open_log_views in step with the log tabs,
 * and swap the "Logs" placeholder out when the first log tab opens and back in when the last one
 * closes.
 */
#include "main/log_main_view.h"

#include "main/logs_placeholder_view.h"
#include "main/tab_title.h"

#include <string>
#include <vector>

#include "views/context/namespace_list_view.h"
#include "views/log/log_view.h"
#include "views/pods/pod_list_view.h"
#include "views/saved_searches/saved_searches_view.h"

namespace merovan {

namespace {

constexpr float SELECTION_SPLIT = 0.35f;

// Wraps a single view into the tab list that a new pane takes.
std::vector<std::unique_ptr<AppView>> one_tab(std::unique_ptr<AppView> tab) {
    std::vector<std::unique_ptr<AppView>> tabs;
    tabs.push_back(std::move(tab));
    return tabs;
}

} // namespace

std::optional<TabPlace> find_node_by_type(const DockTabs& tree, ViewType view_type) {
    // The null check skips empty slots, so a null view never matches any type.
    return tree.find_tab([view_type](const std::unique_ptr<AppView>& tab) {
        return tab && tab->view_type() == view_type;
    });
}

std::unique_ptr<AppView> new_context_view(AppCtx& ctx) {
    return std::make_unique<NamespaceListView>(ctx.subscribe_updates());
}

std::unique_ptr<AppView> new_pods_view(AppCtx& ctx) {
    return std::make_unique<PodListView>(ctx.subscribe_updates());
}

DockTabs initial_dock_tree(std::unique_ptr<AppView> context_view,
                           std::unique_ptr<AppView> pods_view) {
    DockTabs tree{one_tab(std::make_unique<LogsPlaceholderView>())};
    // Without a Context view, Pods splits off the placeholder's left side instead of going below a
    // Context pane.
    if (!context_view) {
        if (pods_view) {
            tree.split_left(0, 0.2f, one_tab(std::move(pods_view)));
        }
        return tree;
    }
    // The Context pane's node index is the anchor for the Pods split below it.
    const gui::NodeIndex context_pane = tree.split_left(0, 0.2f, one_tab(std::move(context_view)));
    if (pods_view) {
        tree.split_below(context_pane, 0.3f, one_tab(std::move(pods_view)));
    }
    return tree;
}

LogMainView::LogMainView(DockTabs tree, Subscription subscription, async::RepaintFn repaint)
    : tree_(std::move(tree)), subscription_(std::move(subscription)), repaint_(std::move(repaint)) {
}

void LogMainView::place_selection_tab(ViewType anchor_type, gui::SplitSide side,
                                      std::unique_ptr<AppView> tab) {
    // Only the pane's node index is used; the tab's index within the pane does not matter for a
    // split.
    if (const auto anchor = find_node_by_type(tree_, anchor_type)) {
        tree_.split(anchor->first, side, SELECTION_SPLIT, one_tab(std::move(tab)));
    } else {
        tree_.add_to_focused_pane(std::move(tab));
    }
}

void LogMainView::show_context_view(LogMainView& view, AppCtx& ctx) {
    // An existing Context tab anywhere in the tree is left where it is, so a repeated request adds
    // nothing.
    if (find_node_by_type(view.tree_, ViewType::Context)) {
        return;
    }
    // A null view from the factory leaves the tree unchanged.
    if (std::unique_ptr<AppView> tab = new_context_view(ctx)) {
        view.place_selection_tab(ViewType::Pods, gui::SplitSide::Above, std::move(tab));
    }
}

void LogMainView::show_pods_view(LogMainView& view, AppCtx& ctx) {
    if (find_node_by_type(view.tree_, ViewType::Pods)) {
        return;
    }
    if (std::unique_ptr<AppView> tab = new_pods_view(ctx)) {
        view.place_selection_tab(ViewType::Context, gui::SplitSide::Below, std::move(tab));
    }
}

void LogMainView::show_saved_searches_view(LogMainView& view) {
    if (find_node_by_type(view.tree_, ViewType::SavedSearches)) {
        return;
    }
    view.place_selection_tab(ViewType::Pods, gui::SplitSide::Above,
                             std::make_unique<SavedSearchesView>());
}

void LogMainView::step(AppCtx& ctx) {
    std::optional<AppMsg> msg = subscription_.poll();
    if (!msg) {
        return;
    }
    // The LoadPods data is moved out of the message, since the tab's stream uses it up.
    if (auto* load = std::get_if<AppMsg::LoadPods>(&msg->value)) {
        open_log_tab(ctx, std::move(load->data));
    } else if (const auto* closed = msg->get_if<AppMsg::ViewClosed>()) {
        if (closed->view_type == ViewType::Log) {
            close_out_log_tab(ctx);
        }
    }
}

void LogMainView::open_log_tab(AppCtx& ctx, LoadPodsData request) {
    // The settings stay borrowed for reading until the tab is placed.
    const SharedConfig::Ref config = ctx.config.borrow();
    std::vector<SavedSearch> searches = default_searches(*config);

    const std::uint64_t number = ctx.next_id();
    auto tab = std::make_unique<LogView>(number, ctx.subscribe_updates());
    std::vector<std::string> pod_names;
    pod_names.reserve(request.pods.size());
    for (const PodData& pod : request.pods) {
        pod_names.push_back(pod.name);
    }
    tab->title_text = log_tab_title(pod_names);
    // The request is used up by the stream. Without a cluster service (only
    // in tests that need none) the tab opens without a stream.
    if (ctx.kube_svc) {
        tab->load_logs(*ctx.kube_svc, std::move(request), searches, repaint_);
    }

    // Placement order: next to an existing log tab, then in place of the placeholder, then in the
    // first pane when neither exists.
    if (const auto log_tab = find_node_by_type(tree_, ViewType::Log)) {
        tree_.set_focused_node(log_tab->first);
        tree_.add_to_focused_pane(std::move(tab));
    } else if (const auto placeholder = find_node_by_type(tree_, ViewType::LogsPlaceholder)) {
        // The new tab is added before the placeholder is removed, so the pane is never emptied in
        // between.
        const auto [node, index] = *placeholder;
        tree_.set_focused_node(node);
        tree_.add_to_focused_pane(std::move(tab));
        (void)tree_.remove_tab(node, index);
    } else {
        tree_.add_to_first_pane(std::move(tab));
    }
    // This count goes up once per opened log tab and down in close_out_log_tab on each ViewClosed
    // of a log tab.
    ctx.open_log_views += 1;
}

void LogMainView::close_out_log_tab(AppCtx& ctx) {
    // Example with two log tabs: the first close drops the count to 1 and returns. The second
    // drops it to 0, and then the last log tab, still in the tree, is replaced by the placeholder.
    ctx.open_log_views -= 1;
    if (ctx.open_log_views > 0) {
        return; // the tab closed itself: it allowed that while it was not the last
    }
    const auto log_tab = find_node_by_type(tree_, ViewType::Log);
    if (!log_tab) {
        return;
    }
    const auto [node, index] = *log_tab;
    // Focusing the log tab's pane puts the placeholder into that same pane before the log tab is
    // removed.
    tree_.set_focused_node(node);
    tree_.add_to_focused_pane(std::make_unique<LogsPlaceholderView>());
    // Destroying the log tab stops its stream.
    (void)tree_.remove_tab(node, index);
}

} // namespace merovan
