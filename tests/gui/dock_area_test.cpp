/*
 * Drives the dock area through a headless frame and checks the tree it edits. Each test starts
 * from "Logs" (never closable), "Context" split off to its left at 0.2 and "Pods" below "Context"
 * at 0.3, drawn to fill a 1000×600 display. Tests draw frames first so that tab titles have known
 * positions, click or drag at those positions, call settle() so the input takes effect, and then
 * read the tree's panes, fractions and focus and the text drawn. Viewer gives each tab its title
 * and body and decides every close.
 */
#include "platform/gui/dock_area.h"
#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace merovan::gui {
namespace {

struct View {
    std::string name;
    bool closable = true;
};

struct Viewer {
    std::vector<std::string> close_requests;
    std::string title(View& v) { return v.name; }
    void ui(View& v) { ImGui::TextUnformatted(("body of " + v.name).c_str()); }
    // Records the name before answering, so a refused close shows up in close_requests too;
    // returning false keeps the tab.
    bool on_close(View& v) {
        close_requests.push_back(v.name);
        return v.closable;
    }
};

using Tree = DockTree<std::unique_ptr<View>>;

// Wraps one view in the tab list that the tree's constructor and splits take.
std::vector<std::unique_ptr<View>> one(std::string name, bool closable = true) {
    std::vector<std::unique_ptr<View>> v;
    v.push_back(std::make_unique<View>(View{std::move(name), closable}));
    return v;
}

class DockAreaTest : public ::testing::Test {
protected:
    // Leaves node 0 as the horizontal root (0.2), node 1 as the vertical split (0.3) and nodes 2,
    // 3 and 4 as the Logs, Context and Pods panes, with the focus on 4.
    DockAreaTest() : tree(one("Logs", false)) {
        const NodeIndex context = tree.split_left(0, 0.2f, one("Context"));
        tree.split_below(context, 0.3f, one("Pods"));
    }

    void draw() {
        test::draw_filling_display(
            "central",
            [&] { show_dock_area("dock", tree, viewer, DockStyle::from(h.ctx().visuals())); },
            test::Padding::None);
    }
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    void settle() { h.settle(drawer()); }
    // A missing title fails the test but lets it go on; the static empty DrawnText keeps callers
    // from dereferencing null.
    const test::DrawnText& text(const char* s) {
        const test::DrawnText* t = h.find_text(s);
        EXPECT_NE(t, nullptr) << s << " not drawn in:\n" << h.all_text();
        static const test::DrawnText none{};
        return t ? *t : none;
    }
    // The close cross of the tab whose title is drawn as `title`.
    ImVec2 close_button_of(const char* title) {
        const test::DrawnText& t = text(title);
        const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
        // The cross sits past the title's right edge by the item inner spacing, and is as wide as
        // the text size: with max.x 250, spacing 4 and size 13 its centre is at x 260.5.
        return ImVec2(t.max.x + gap + t.size * 0.5f, t.center().y);
    }
    std::vector<std::string> pane_tabs(NodeIndex i) {
        std::vector<std::string> names;
        for (const auto& tab : tree[i].tabs) {
            names.push_back(tab->name);
        }
        return names;
    }

    test::HeadlessFrame h{{1000, 600}};
    Tree tree;
    Viewer viewer;
};

TEST_F(DockAreaTest, DrawsATabBarPerPaneAndTheActiveTabsBodies) {
    h.frames(2, drawer());
    const auto& logs = text("Logs");
    const auto& context = text("Context");
    const auto& pods = text("Pods");
    // The left column ends at 0.2 × 1000 = 200 px, and Pods starts near 0.3 × 600 = 180 px down.
    EXPECT_LT(context.min.x, 200.0f);
    EXPECT_GT(logs.min.x, 200.0f);
    EXPECT_LT(context.min.y, 10.0f);
    EXPECT_NEAR(pods.min.y, 0.3f * 600.0f, 8.0f);
    EXPECT_TRUE(h.has_text("body of Logs"));
    EXPECT_TRUE(h.has_text("body of Context"));
    EXPECT_TRUE(h.has_text("body of Pods"));

    // Focusing the Logs pane makes the new view join it as the active tab, so Logs' body is no
    // longer drawn.
    tree.set_focused_node(2);
    tree.add_to_focused_pane(std::make_unique<View>(View{"Log 1"}));
    h.frame(drawer());
    EXPECT_TRUE(h.has_text("body of Log 1"));
    EXPECT_FALSE(h.has_text("body of Logs"));
    EXPECT_TRUE(h.has_text("Logs")); // its tab stays in the bar
}

TEST_F(DockAreaTest, ClickingATabActivatesItAndFocusesItsPane) {
    tree.set_focused_node(2);
    tree.add_to_focused_pane(std::make_unique<View>(View{"Log 1"}));
    tree.set_focused_node(3);
    h.frames(2, drawer());
    h.click(text("Logs").center());
    settle();
    EXPECT_EQ(tree[2].active, 0u);
    EXPECT_EQ(tree.focused_node(), 2u);
    EXPECT_TRUE(h.has_text("body of Logs"));
}

TEST_F(DockAreaTest, ClickingIntoABodyFocusesItsPane) {
    h.frames(2, drawer());
    // (600, 300) lies in the right column, which is the body of the Logs pane.
    EXPECT_EQ(tree.focused_node(), 4u);
    h.click(ImVec2(600, 300));
    settle();
    EXPECT_EQ(tree.focused_node(), 2u);
}

TEST_F(DockAreaTest, TheCloseButtonAsksTheViewer) {
    h.frames(2, drawer());
    h.click(close_button_of("Context"));
    settle();
    EXPECT_EQ(viewer.close_requests, std::vector<std::string>{"Context"});
    // The pane emptied and folded: "Pods" has the left column.
    EXPECT_EQ(pane_tabs(1), std::vector<std::string>{"Pods"});
    EXPECT_EQ(tree.num_tabs(), 2u);

    h.frames(2, drawer());
    h.click(close_button_of("Logs")); // the viewer refuses
    settle();
    EXPECT_EQ(viewer.close_requests.back(), "Logs");
    EXPECT_EQ(tree.num_tabs(), 2u);
    EXPECT_TRUE(h.has_text("body of Logs"));
}

TEST_F(DockAreaTest, TheContextMenuClosesThroughTheViewerToo) {
    h.frames(2, drawer());
    // Button 1 opens the tab's context menu; the extra frames let its "Close" item be drawn before
    // it is looked up.
    h.click(text("Pods").center(), 1);
    h.settle(drawer());
    h.frame(drawer());
    h.click(text("Close").center());
    settle();
    EXPECT_EQ(viewer.close_requests, std::vector<std::string>{"Pods"});
    EXPECT_FALSE(tree.find_tab([](const auto& t) { return t->name == "Pods"; }).has_value());
}

TEST_F(DockAreaTest, DraggingASplitterChangesItsFraction) {
    h.frames(2, drawer());
    // The splitter sits at x 200; a drag to x 500 gives 500 / 1000 = 0.5.
    const float at = std::floor(1000.0f * 0.2f);
    h.drag(ImVec2(at, 300), ImVec2(500, 300));
    settle();
    EXPECT_NEAR(tree[0].fraction, 0.5f, 0.01f);
    // A drag past the edge leaves the pane its smallest size.
    h.frame(drawer());
    h.drag(ImVec2(500, 300), ImVec2(-50, 300));
    settle();
    // 24 px out of 1000 is the smallest width the drag leaves.
    EXPECT_NEAR(tree[0].fraction, 24.0f / 1000.0f, 0.002f);
}

TEST_F(DockAreaTest, DroppingATabOnAPaneCentreMovesItThere) {
    h.frames(2, drawer());
    h.drag(text("Pods").center(), ImVec2(600, 300), 8);
    settle();
    EXPECT_EQ(pane_tabs(1), std::vector<std::string>{"Context"});
    EXPECT_EQ(pane_tabs(2), (std::vector<std::string>{"Logs", "Pods"}));
    EXPECT_EQ(tree[2].active, 1u);
    EXPECT_EQ(tree.focused_node(), 2u);
}

TEST_F(DockAreaTest, DroppingATabOnAPaneSideSplitsIt) {
    h.frames(2, drawer());
    // x 990 lies at the right edge of the Logs pane, so node 2 becomes a horizontal split with
    // Logs as node 5 and Context as node 6.
    h.drag(text("Context").center(), ImVec2(990, 300), 8);
    settle();
    // Left column folded to "Pods"; the "Logs" pane split with "Context" on its right.
    EXPECT_EQ(pane_tabs(1), std::vector<std::string>{"Pods"});
    EXPECT_EQ(tree[2].kind, NodeKind::Horizontal);
    EXPECT_EQ(pane_tabs(5), std::vector<std::string>{"Logs"});
    EXPECT_EQ(pane_tabs(6), std::vector<std::string>{"Context"});
    h.frames(2, drawer());
    EXPECT_GT(text("Context").min.x, text("Logs").min.x);
}

TEST_F(DockAreaTest, DroppingAPanesOnlyTabOnItselfChangesNothing) {
    h.frames(2, drawer());
    // Dropping a pane's only tab on its own side is refused, so the tree keeps its 5 nodes.
    h.drag(text("Logs").center(), ImVec2(990, 300), 8);
    settle();
    EXPECT_EQ(tree.size(), 5u);
    EXPECT_EQ(pane_tabs(2), std::vector<std::string>{"Logs"});
}

} // namespace
} // namespace merovan::gui
