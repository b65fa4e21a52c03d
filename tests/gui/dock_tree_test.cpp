#include "platform/gui/dock_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace merovan::gui {
namespace {

using Tree = DockTree<std::string>;

std::vector<std::string> tabs(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

// The panes in node order, each as its tab names joined by ",", with "*" on the active one.
std::vector<std::string> panes(const Tree& tree) {
    std::vector<std::string> out;
    for (const auto& node : tree.nodes()) {
        if (!node.is_pane()) {
            continue;
        }
        std::string s;
        for (TabIndex t = 0; t < node.tabs.size(); ++t) {
            s += (t ? "," : "") + node.tabs[t] + (t == node.active ? "*" : "");
        }
        out.push_back(s);
    }
    return out;
}

// The start-up layout: "Logs", then "Context" split off to its left (0.2),
// then "Pods" below "Context" (0.3).
Tree startup_layout() {
    Tree tree(tabs({"Logs"}));
    const NodeIndex context = tree.split_left(0, 0.2f, tabs({"Context"}));
    tree.split_below(context, 0.3f, tabs({"Pods"}));
    return tree;
}

TEST(DockTree, StartupLayoutHasTheFixedNodeOrder) {
    const Tree tree = startup_layout();
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[0].kind, NodeKind::Horizontal);
    EXPECT_FLOAT_EQ(tree[0].fraction, 0.2f);
    EXPECT_EQ(tree[1].kind, NodeKind::Vertical);
    EXPECT_FLOAT_EQ(tree[1].fraction, 0.3f);
    EXPECT_EQ(tree[2].tabs, tabs({"Logs"}));
    EXPECT_EQ(tree[3].tabs, tabs({"Context"}));
    EXPECT_EQ(tree[4].tabs, tabs({"Pods"}));
    EXPECT_EQ(tree.focused_node(), 4u);
    EXPECT_EQ(panes(tree), tabs({"Logs*", "Context*", "Pods*"}));
}

// Left/above: the new pane is the first child and takes the fraction;
// right/below: the old pane stays first and keeps the fraction.
TEST(DockTree, SplitSidesPlaceTheNewPaneAndKeepTheFraction) {
    struct Case {
        SplitSide side;
        NodeKind kind;
        NodeIndex new_pane;
        NodeIndex old_pane;
    };
    for (const Case& c : {Case{SplitSide::Left, NodeKind::Horizontal, 1, 2},
                          Case{SplitSide::Right, NodeKind::Horizontal, 2, 1},
                          Case{SplitSide::Above, NodeKind::Vertical, 1, 2},
                          Case{SplitSide::Below, NodeKind::Vertical, 2, 1}}) {
        Tree tree(tabs({"old"}));
        const NodeIndex n = tree.split(0, c.side, 0.35f, tabs({"new"}));
        EXPECT_EQ(n, c.new_pane);
        EXPECT_EQ(tree[0].kind, c.kind);
        EXPECT_FLOAT_EQ(tree[0].fraction, 0.35f);
        EXPECT_EQ(tree[c.new_pane].tabs, tabs({"new"}));
        EXPECT_EQ(tree[c.old_pane].tabs, tabs({"old"}));
        EXPECT_EQ(tree.focused_node(), c.new_pane);
    }
}

TEST(DockTree, SplittingASplitMovesItsSubtreeDownALevel) {
    Tree tree = startup_layout();
    tree.split_right(0, 0.9f, tabs({"Right"}));
    EXPECT_EQ(tree[0].kind, NodeKind::Horizontal);
    EXPECT_EQ(tree[1].kind, NodeKind::Horizontal); // the old root
    EXPECT_FLOAT_EQ(tree[1].fraction, 0.2f);
    EXPECT_EQ(tree[2].tabs, tabs({"Right"}));
    EXPECT_EQ(tree[3].kind, NodeKind::Vertical);
    EXPECT_EQ(panes(tree), tabs({"Right*", "Logs*", "Context*", "Pods*"}));
}

TEST(DockTree, FractionsAreHeldWithinZeroAndOne) {
    Tree tree(tabs({"a"}));
    tree.split_left(0, 1.5f, tabs({"b"}));
    EXPECT_FLOAT_EQ(tree[0].fraction, 1.0f);
    tree.set_fraction(0, -0.25f);
    EXPECT_FLOAT_EQ(tree[0].fraction, 0.0f);
    tree.set_fraction(0, 0.6f);
    EXPECT_FLOAT_EQ(tree[0].fraction, 0.6f);
    tree.set_fraction(1, 0.1f); // a pane has no fraction to set
    EXPECT_FLOAT_EQ(tree[1].fraction, 0.5f);
}

TEST(DockTree, FocusingANodeThatIsNotAPaneClearsTheFocus) {
    Tree tree = startup_layout();
    tree.set_focused_node(3);
    EXPECT_EQ(tree.focused_node(), 3u);
    for (NodeIndex not_a_pane : {NodeIndex{0}, NodeIndex{1}, NodeIndex{99}}) {
        tree.set_focused_node(3);
        tree.set_focused_node(not_a_pane);
        EXPECT_FALSE(tree.focused_node().has_value()) << not_a_pane;
    }
}

TEST(DockTree, AddingGoesToTheFocusedPaneElseTheFirstPane) {
    Tree tree = startup_layout();
    tree.set_focused_node(3);
    tree.add_to_focused_pane("Saved");
    EXPECT_EQ(panes(tree), tabs({"Logs*", "Context,Saved*", "Pods*"}));
    EXPECT_EQ(tree.focused_node(), 3u);

    tree.clear_focus();
    tree.add_to_focused_pane("Log 1");
    EXPECT_EQ(panes(tree), tabs({"Logs,Log 1*", "Context,Saved*", "Pods*"}));
    EXPECT_EQ(tree.focused_node(), 2u);

    tree.set_focused_node(0); // a split: no focus, so the first pane again
    tree.add_to_focused_pane("Log 2");
    EXPECT_EQ(panes(tree)[0], "Logs,Log 1,Log 2*");

    tree.add_to_first_pane("Log 3");
    EXPECT_EQ(panes(tree)[0], "Logs,Log 1,Log 2,Log 3*");
}

TEST(DockTree, AnEmptyTreeGetsARootPane) {
    Tree tree;
    EXPECT_TRUE(tree.empty());
    tree.add_to_focused_pane("first");
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(panes(tree), tabs({"first*"}));
    EXPECT_EQ(tree.focused_node(), 0u);
}

// The active position moves back by one when the removed tab stood before
// or at it, never below the first tab.
TEST(DockTree, RemovingATabMovesTheActivePosition) {
    struct Case {
        TabIndex active;
        TabIndex removed;
        const char* left;
    };
    for (const Case& c : {Case{2, 0, "b,c*"}, Case{2, 2, "a,b*"}, Case{1, 1, "a*,c"},
                          Case{0, 0, "b*,c"}, Case{0, 2, "a*,b"}, Case{1, 2, "a,b*"}}) {
        Tree tree(tabs({"a", "b", "c"}));
        tree.set_active_tab(0, c.active);
        const auto removed = tree.remove_tab(0, c.removed);
        ASSERT_TRUE(removed.has_value());
        EXPECT_EQ(*removed, std::string(1, static_cast<char>('a' + c.removed)));
        EXPECT_EQ(panes(tree), tabs({c.left})) << c.active << " " << c.removed;
    }
    Tree tree(tabs({"a"}));
    EXPECT_FALSE(tree.remove_tab(0, 1).has_value());
    EXPECT_FALSE(tree.remove_tab(7, 0).has_value());
}

TEST(DockTree, EmptyPanesFoldIntoTheirParent) {
    Tree tree = startup_layout();
    tree.set_focused_node(2);
    tree.remove_tab(3, 0); // "Context" goes: "Pods" takes the left column
    tree.remove_empty_panes();
    EXPECT_EQ(tree[0].kind, NodeKind::Horizontal);
    EXPECT_FLOAT_EQ(tree[0].fraction, 0.2f);
    EXPECT_EQ(tree[1].tabs, tabs({"Pods"}));
    EXPECT_EQ(tree[2].tabs, tabs({"Logs"}));
    EXPECT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree.focused_node(), 2u);

    tree.remove_tab(2, 0); // the focused pane goes: the focus is cleared
    tree.remove_empty_panes();
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(panes(tree), tabs({"Pods*"}));
    EXPECT_FALSE(tree.focused_node().has_value());

    tree.remove_tab(0, 0);
    tree.remove_empty_panes();
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.num_tabs(), 0u);
}

TEST(DockTree, FindTabVisitsPanesInNodeOrderThenTabOrder) {
    Tree tree = startup_layout();
    tree.set_focused_node(4);
    tree.add_to_focused_pane("Log b");
    tree.set_focused_node(2);
    tree.add_to_focused_pane("Log a");
    const auto is_log = [](const std::string& t) { return t.rfind("Log ", 0) == 0; };
    EXPECT_EQ(tree.find_tab(is_log), (std::pair<NodeIndex, TabIndex>{2, 1}));
    EXPECT_EQ(tree.find_tab([](const std::string& t) { return t == "Pods"; }),
              (std::pair<NodeIndex, TabIndex>{4, 0}));
    EXPECT_FALSE(tree.find_tab([](const std::string& t) { return t == "none"; }).has_value());
    EXPECT_EQ(tree.num_tabs(), 5u);
}

TEST(DockTree, DraggingATabMovesOrSplitsAndKeepsTheRules) {
    Tree tree = startup_layout();
    // "Pods" onto the centre of the "Logs" pane: the left column folds to "Context".
    ASSERT_TRUE(tree.move_tab(4, 0, 2, DropZone::Center));
    EXPECT_EQ(panes(tree), tabs({"Context*", "Logs,Pods*"}));
    EXPECT_EQ(tree.focused_node(), 2u);

    // "Logs" onto the right side of its own pane: a new pane splits off it.
    ASSERT_TRUE(tree.move_tab(2, 0, 2, DropZone::Right));
    EXPECT_EQ(tree[2].kind, NodeKind::Horizontal);
    EXPECT_FLOAT_EQ(tree[2].fraction, 0.5f);
    EXPECT_EQ(panes(tree), tabs({"Context*", "Pods*", "Logs*"}));
    EXPECT_EQ(tree.focused_node(), 6u);

    // "Context" below "Logs": its pane empties and the right side moves up.
    ASSERT_TRUE(tree.move_tab(1, 0, 6, DropZone::Below));
    EXPECT_EQ(tree[0].kind, NodeKind::Horizontal);
    EXPECT_EQ(tree[1].tabs, tabs({"Pods"}));
    EXPECT_EQ(tree[2].kind, NodeKind::Vertical);
    EXPECT_EQ(tree[5].tabs, tabs({"Logs"}));
    EXPECT_EQ(tree[6].tabs, tabs({"Context"}));
    EXPECT_EQ(tree.focused_node(), 6u);
    EXPECT_EQ(tree.num_tabs(), 3u);
}

TEST(DockTree, MovesThatMakeNoSenseChangeNothing) {
    Tree tree = startup_layout();
    const auto before = panes(tree);
    EXPECT_FALSE(tree.move_tab(2, 0, 2, DropZone::Left));   // only tab onto its own side
    EXPECT_FALSE(tree.move_tab(2, 0, 2, DropZone::Center)); // onto its own tab list
    EXPECT_FALSE(tree.move_tab(2, 5, 3, DropZone::Center)); // no such tab
    EXPECT_FALSE(tree.move_tab(0, 0, 3, DropZone::Center)); // a split holds no tabs
    EXPECT_FALSE(tree.move_tab(2, 0, 9, DropZone::Center)); // no such pane
    EXPECT_EQ(panes(tree), before);
    EXPECT_EQ(tree.size(), 5u);
}

TEST(DockTree, HoldsMoveOnlyTabs) {
    DockTree<std::unique_ptr<int>> tree;
    tree.add_to_first_pane(std::make_unique<int>(1));
    tree.split_below(0, 0.5f, {});
    tree.add_to_focused_pane(std::make_unique<int>(2));
    ASSERT_TRUE(tree.move_tab(2, 0, 1, DropZone::Center));
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0].tabs.size(), 2u);
    EXPECT_EQ(*tree[0].tabs[1], 2);
}

} // namespace
} // namespace merovan::gui
