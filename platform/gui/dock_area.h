#pragma once
// The docking tab area: draws a DockTree (dock_tree.h) into the space still
// free in the current window and turns the user's clicks and drags into the
// tree's own operations, so the tree's rules hold whatever the user does.
// Each pane gets one tab bar (tabs with rounded top corners and square bottom
// corners, a close button and a context menu with "Close") above the body of
// its active tab, drawn in a child window without an automatic scroll area
// (a view that scrolls makes its own scroll area). Splitters between panes
// can be dragged; a tab dragged onto another pane's centre joins its tabs,
// onto one of its four sides splits that pane in half. Clicking into a pane
// focuses it. Empty panes are folded before drawing.
//
// The viewer answers for the tabs; it is called with the tab (or, for
// pointer-like tabs such as std::unique_ptr<View>, with *tab):
//   std::string title(T&);   void ui(T&);   bool on_close(T&);
// A close request (button or menu) calls on_close; true removes the tab and
// destroys it, false keeps it.
//
//   gui::show_dock_area("dock", tree, viewer, gui::DockStyle::from(ctx.visuals()));

#include "platform/gui/dock_tree.h"
#include "platform/gui/visuals.h"

#include <imgui.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace merovan::gui {

struct DockStyle {
    // Wrap tab bodies in an automatic scroll area (the program keeps it off).
    bool scroll_area_in_tabs = false;
    // Corner radii of the tab shape: the two top corners and the two bottom ones.
    float tab_rounding_top = 4.0f;
    float tab_rounding_bottom = 0.0f;
    float separator_width = 1.0f;
    // Smallest size a splitter drag leaves to a pane (points).
    float min_pane_size = 24.0f;

    Color tab_bar_fill{};
    Color tab_fill{};         // inactive tabs
    Color tab_hovered_fill{}; // a tab under the pointer
    Color tab_active_fill{};  // the pane's active tab (joins the body)
    Color tab_outline{};
    Color tab_text{};
    Color body_fill{};
    Color separator{};
    Color separator_hovered{};
    Color drop_target{}; // the area a dropped tab would take

    // The style derived from the current visuals.
    static DockStyle from(const Visuals& visuals);
};

// The tree as the drawing sees it, whatever its tab type.
class DockSource {
public:
    virtual ~DockSource() = default;
    virtual std::size_t node_count() const = 0;
    virtual NodeKind kind(NodeIndex node) const = 0;
    virtual float fraction(NodeIndex node) const = 0;
    virtual std::size_t tab_count(NodeIndex node) const = 0;
    virtual TabIndex active_tab(NodeIndex node) const = 0;
    virtual std::optional<NodeIndex> focused() const = 0;
    virtual std::string tab_title(NodeIndex node, TabIndex tab) = 0;
    virtual void show_tab(NodeIndex node, TabIndex tab) = 0;
};

// What the user did in one frame, applied to the tree afterwards.
struct DockActions {
    struct Move {
        NodeIndex from;
        TabIndex tab;
        NodeIndex to;
        DropZone zone;
    };
    std::optional<std::pair<NodeIndex, TabIndex>> activate;
    std::optional<NodeIndex> focus;
    std::optional<std::pair<NodeIndex, TabIndex>> close;
    std::optional<Move> move;
    std::vector<std::pair<NodeIndex, float>> fractions;
};

// Draws the tree of `source` into the free space of the current window.
DockActions draw_dock_area(const char* id, DockSource& source, const DockStyle& style);

namespace detail {

template <class T>
decltype(auto) tab_ref(T& tab) {
    if constexpr (requires { *tab; }) {
        return *tab;
    } else {
        return (tab);
    }
}

template <class Tab, class Viewer>
class TreeSource final : public DockSource {
public:
    TreeSource(DockTree<Tab>& tree, Viewer& viewer) : tree_(tree), viewer_(viewer) {}
    std::size_t node_count() const override { return tree_.size(); }
    NodeKind kind(NodeIndex n) const override { return tree_[n].kind; }
    float fraction(NodeIndex n) const override { return tree_[n].fraction; }
    std::size_t tab_count(NodeIndex n) const override { return tree_[n].tabs.size(); }
    TabIndex active_tab(NodeIndex n) const override { return tree_[n].active; }
    std::optional<NodeIndex> focused() const override { return tree_.focused_node(); }
    std::string tab_title(NodeIndex n, TabIndex t) override {
        return viewer_.title(tab_ref(tree_[n].tabs[t]));
    }
    void show_tab(NodeIndex n, TabIndex t) override { viewer_.ui(tab_ref(tree_[n].tabs[t])); }

private:
    DockTree<Tab>& tree_;
    Viewer& viewer_;
};

} // namespace detail

// Draws the tree and applies what the user did: fractions, the active tab,
// the focus, a close request (through viewer.on_close) and a dragged tab.
template <class Tab, class Viewer>
void show_dock_area(const char* id, DockTree<Tab>& tree, Viewer& viewer, const DockStyle& style) {
    tree.remove_empty_panes();
    detail::TreeSource<Tab, Viewer> source(tree, viewer);
    const DockActions actions = draw_dock_area(id, source, style);
    for (const auto& [node, fraction] : actions.fractions) {
        tree.set_fraction(node, fraction);
    }
    if (actions.activate) {
        tree.set_active_tab(actions.activate->first, actions.activate->second);
    }
    if (actions.focus) {
        tree.set_focused_node(*actions.focus);
    }
    if (actions.close) {
        const auto [node, tab] = *actions.close;
        if (tree.is_pane(node) && tab < tree[node].tabs.size() &&
            viewer.on_close(detail::tab_ref(tree[node].tabs[tab]))) {
            tree.remove_tab(node, tab);
            tree.remove_empty_panes();
        }
    } else if (actions.move) {
        tree.move_tab(actions.move->from, actions.move->tab, actions.move->to, actions.move->zone);
    }
}

} // namespace merovan::gui
