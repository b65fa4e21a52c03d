#pragma once
// The docking tab area's tree, without any drawing. A binary tree of nodes in a
// fixed breadth-first order (root 0, the children of node p are 2p+1 and
// 2p+2): a pane holds an ordered list of tabs with one active tab, a split
// divides its area between its two children, side by side (Horizontal, the
// fraction is the left part's share) or one above the other (Vertical, the
// top part's share). The tree has an optional focused pane. Every change the
// user makes by dragging or closing goes through these operations, so the
// rules below hold whatever happens on screen:
//   - adding a tab appends it to the focused pane (or the first pane in node
//     order) and makes it that pane's active tab and the pane focused;
//   - splitting a pane puts the new pane on the given side with the given
//     fraction (left/above: the new pane takes the fraction; right/below: the
//     old pane keeps it) and focuses the new pane;
//   - removing a tab moves the active position back by one when the removed
//     tab stood before or at it; remove_empty_panes() folds panes left empty
//     into their parent, the sibling taking the parent's place.
// Tab is any movable type (the program uses owned view objects).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace merovan::gui {

using NodeIndex = std::size_t;
using TabIndex = std::size_t;

enum class NodeKind { Empty, Pane, Horizontal, Vertical };
enum class SplitSide { Left, Right, Above, Below };
// Where a dragged tab is dropped on a pane: into its tab list or on one side.
enum class DropZone { Center, Left, Right, Above, Below };

// The parent of a node that is not the root, and its two children.
constexpr NodeIndex parent_of(NodeIndex i) {
    return (i - 1) / 2;
}
constexpr NodeIndex first_child_of(NodeIndex i) {
    return 2 * i + 1;
}
constexpr NodeIndex second_child_of(NodeIndex i) {
    return 2 * i + 2;
}

template <class Tab>
struct DockNode {
    NodeKind kind = NodeKind::Empty;
    // Splits only: share of the first (left or top) child, in 0..1.
    float fraction = 0.5f;
    // Panes only: the tabs in tab order and the index of the active one.
    std::vector<Tab> tabs;
    TabIndex active = 0;

    bool is_pane() const { return kind == NodeKind::Pane; }
    bool is_split() const { return kind == NodeKind::Horizontal || kind == NodeKind::Vertical; }
    bool is_empty() const { return kind == NodeKind::Empty; }
};

template <class Tab>
class DockTree {
public:
    using Node = DockNode<Tab>;

    // An empty tree: no node at all.
    DockTree() = default;
    // A tree of one pane holding these tabs, the first active, nothing focused.
    explicit DockTree(std::vector<Tab> tabs) {
        nodes_.resize(1);
        make_pane(0, std::move(tabs));
    }

    // All nodes in node order; slots that hold nothing are Empty.
    const std::vector<Node>& nodes() const { return nodes_; }
    std::size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty() || nodes_[0].is_empty(); }
    Node& operator[](NodeIndex i) { return nodes_.at(i); }
    const Node& operator[](NodeIndex i) const { return nodes_.at(i); }
    // Whether node i exists and is a pane.
    bool is_pane(NodeIndex i) const { return i < nodes_.size() && nodes_[i].is_pane(); }

    // The focused pane, if any.
    std::optional<NodeIndex> focused_node() const { return focused_; }
    // Focuses a pane; any other node (a split, an empty or missing node) clears the focus.
    void set_focused_node(NodeIndex i) {
        focused_ = is_pane(i) ? std::optional<NodeIndex>(i) : std::nullopt;
    }
    void clear_focus() { focused_.reset(); }

    // Makes a tab of a pane its active tab. Out-of-range indices are ignored.
    void set_active_tab(NodeIndex node, TabIndex tab) {
        if (is_pane(node) && tab < nodes_[node].tabs.size()) {
            nodes_[node].active = tab;
        }
    }

    // Sets the fraction of a split, held within 0..1.
    void set_fraction(NodeIndex node, float fraction) {
        if (node < nodes_.size() && nodes_[node].is_split()) {
            nodes_[node].fraction = std::clamp(fraction, 0.0f, 1.0f);
        }
    }

    // Splits pane `node`: the new pane with `tabs` goes to `side`, the split
    // holds `fraction` (held within 0..1). Returns the new pane's index, which
    // becomes the focused node. A node that is not a pane is split the same
    // way, its whole subtree moving down one level.
    NodeIndex split(NodeIndex node, SplitSide side, float fraction, std::vector<Tab> tabs) {
        if (node >= nodes_.size()) {
            nodes_.resize(node + 1);
        }
        const bool new_first = side == SplitSide::Left || side == SplitSide::Above;
        const NodeIndex old_at = new_first ? second_child_of(node) : first_child_of(node);
        const NodeIndex new_at = new_first ? first_child_of(node) : second_child_of(node);
        SubTree old = extract(node);
        place(old_at, std::move(old));
        Node& split_node = nodes_[node];
        split_node = Node{};
        split_node.kind = (side == SplitSide::Left || side == SplitSide::Right)
                              ? NodeKind::Horizontal
                              : NodeKind::Vertical;
        split_node.fraction = std::clamp(fraction, 0.0f, 1.0f);
        make_pane(new_at, std::move(tabs));
        focused_ = new_at;
        return new_at;
    }
    NodeIndex split_left(NodeIndex node, float fraction, std::vector<Tab> tabs) {
        return split(node, SplitSide::Left, fraction, std::move(tabs));
    }
    NodeIndex split_right(NodeIndex node, float fraction, std::vector<Tab> tabs) {
        return split(node, SplitSide::Right, fraction, std::move(tabs));
    }
    NodeIndex split_above(NodeIndex node, float fraction, std::vector<Tab> tabs) {
        return split(node, SplitSide::Above, fraction, std::move(tabs));
    }
    NodeIndex split_below(NodeIndex node, float fraction, std::vector<Tab> tabs) {
        return split(node, SplitSide::Below, fraction, std::move(tabs));
    }

    // Appends a tab to the focused pane; without a focused pane, to the first
    // pane (add_to_first_pane). The receiving pane is focused, the tab active.
    void add_to_focused_pane(Tab tab) {
        if (focused_ && *focused_ < nodes_.size() &&
            (nodes_[*focused_].is_pane() || nodes_[*focused_].is_empty())) {
            append(*focused_, std::move(tab));
            return;
        }
        add_to_first_pane(std::move(tab));
    }

    // Appends a tab to the first pane in node order, or makes an empty node
    // that comes first a pane; an empty tree gets a root pane.
    void add_to_first_pane(Tab tab) {
        for (NodeIndex i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].is_pane() || nodes_[i].is_empty()) {
                append(i, std::move(tab));
                return;
            }
        }
        nodes_.resize(std::max<std::size_t>(nodes_.size(), 1));
        append(0, std::move(tab));
    }

    // Takes tab `tab` out of pane `node` and gives it to the caller. When it
    // stood before or at the active position, the active position moves back
    // by one (not below 0). The pane stays, possibly empty, until
    // remove_empty_panes().
    std::optional<Tab> remove_tab(NodeIndex node, TabIndex tab) {
        if (!is_pane(node) || tab >= nodes_[node].tabs.size()) {
            return std::nullopt;
        }
        Node& pane = nodes_[node];
        Tab removed = std::move(pane.tabs[tab]);
        pane.tabs.erase(pane.tabs.begin() + static_cast<std::ptrdiff_t>(tab));
        if (tab <= pane.active && pane.active > 0) {
            --pane.active;
        }
        return removed;
    }

    // Folds every pane without tabs into its parent: the sibling's subtree
    // takes the parent's place. The last pane going leaves an empty tree. The
    // focus follows a focused pane that moves; a removed focused pane clears it.
    void remove_empty_panes() {
        for (;;) {
            const auto empty_pane = std::find_if(nodes_.begin(), nodes_.end(), [](const Node& n) {
                return n.is_pane() && n.tabs.empty();
            });
            if (empty_pane == nodes_.end()) {
                break;
            }
            const auto i = static_cast<NodeIndex>(empty_pane - nodes_.begin());
            if (focused_ == i) {
                focused_.reset();
            }
            if (i == 0) {
                nodes_.clear();
                focused_.reset();
                break;
            }
            const NodeIndex p = parent_of(i);
            const NodeIndex sibling =
                (i == first_child_of(p)) ? second_child_of(p) : first_child_of(p);
            SubTree kept = extract(sibling);
            extract(p); // drops the parent and the empty pane
            place(p, std::move(kept));
        }
        trim();
    }

    // Moves a tab by drag and drop: into pane `to`'s tab list (Center) or
    // into a new pane split off `to` on a side, half of its area. Panes left
    // empty are folded. Returns false, changing nothing, for a move that
    // makes no sense (bad indices, a pane's only tab onto its own side, a tab
    // onto its own pane's tab list).
    bool move_tab(NodeIndex from, TabIndex tab, NodeIndex to, DropZone zone) {
        if (!is_pane(from) || tab >= nodes_[from].tabs.size() || !is_pane(to)) {
            return false;
        }
        if (from == to && (zone == DropZone::Center || nodes_[from].tabs.size() == 1)) {
            return false;
        }
        std::optional<Tab> moved = remove_tab(from, tab);
        if (zone == DropZone::Center) {
            append(to, std::move(*moved));
        } else {
            std::vector<Tab> tabs;
            tabs.push_back(std::move(*moved));
            split(to, side_of(zone), 0.5f, std::move(tabs));
        }
        remove_empty_panes();
        return true;
    }

    // The first tab, in node order and within a pane in tab order, for which
    // pred(tab) holds.
    template <class Pred>
    std::optional<std::pair<NodeIndex, TabIndex>> find_tab(Pred pred) const {
        for (NodeIndex i = 0; i < nodes_.size(); ++i) {
            if (!nodes_[i].is_pane()) {
                continue;
            }
            for (TabIndex t = 0; t < nodes_[i].tabs.size(); ++t) {
                if (pred(nodes_[i].tabs[t])) {
                    return std::pair{i, t};
                }
            }
        }
        return std::nullopt;
    }

    // Number of tabs in all panes.
    std::size_t num_tabs() const {
        std::size_t n = 0;
        for (const Node& node : nodes_) {
            n += node.is_pane() ? node.tabs.size() : 0;
        }
        return n;
    }

private:
    // A node taken out of the tree together with its descendants.
    struct SubTree {
        Node node;
        bool focused = false;
        std::unique_ptr<SubTree> first;
        std::unique_ptr<SubTree> second;
    };

    static SplitSide side_of(DropZone zone) {
        switch (zone) {
        case DropZone::Left:
            return SplitSide::Left;
        case DropZone::Right:
            return SplitSide::Right;
        case DropZone::Above:
            return SplitSide::Above;
        default:
            return SplitSide::Below;
        }
    }
    void make_pane(NodeIndex i, std::vector<Tab> tabs) {
        if (i >= nodes_.size()) {
            nodes_.resize(i + 1);
        }
        Node& n = nodes_[i];
        n = Node{};
        n.kind = NodeKind::Pane;
        n.tabs = std::move(tabs);
        n.active = 0;
    }

    void append(NodeIndex i, Tab tab) {
        if (i >= nodes_.size()) {
            nodes_.resize(i + 1);
        }
        if (!nodes_[i].is_pane()) {
            make_pane(i, {});
        }
        Node& pane = nodes_[i];
        pane.tabs.push_back(std::move(tab));
        pane.active = pane.tabs.size() - 1;
        focused_ = i;
    }

    // Takes node i and its descendants out, leaving Empty slots.
    SubTree extract(NodeIndex i) {
        SubTree out;
        if (i >= nodes_.size()) {
            return out;
        }
        out.node = std::move(nodes_[i]);
        nodes_[i] = Node{};
        out.focused = focused_ == i;
        if (out.focused) {
            focused_.reset();
        }
        if (first_child_of(i) < nodes_.size()) {
            out.first = std::make_unique<SubTree>(extract(first_child_of(i)));
        }
        if (second_child_of(i) < nodes_.size()) {
            out.second = std::make_unique<SubTree>(extract(second_child_of(i)));
        }
        return out;
    }

    // Puts a subtree back with its root at node i (whose slots must be Empty).
    void place(NodeIndex i, SubTree tree) {
        if (tree.node.is_empty() && !tree.first && !tree.second) {
            return;
        }
        if (i >= nodes_.size()) {
            nodes_.resize(i + 1);
        }
        nodes_[i] = std::move(tree.node);
        if (tree.focused) {
            focused_ = i;
        }
        if (tree.first) {
            place(first_child_of(i), std::move(*tree.first));
        }
        if (tree.second) {
            place(second_child_of(i), std::move(*tree.second));
        }
    }

    // Drops Empty slots at the end of the node list.
    void trim() {
        while (!nodes_.empty() && nodes_.back().is_empty()) {
            nodes_.pop_back();
        }
    }

    std::vector<Node> nodes_;
    std::optional<NodeIndex> focused_;
};

} // namespace merovan::gui
