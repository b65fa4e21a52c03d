/*
 * Checks the layout helpers against headless frames of a chosen display size. It covers the body
 * font size and the row height derived from it, and a window centred on the screen. It also checks
 * a fixed 400-high window centred on the free space left below the cursor. PointerTest checks
 * ui_contains_pointer: true where the mouse is over the current window's visible free space, false
 * where a floating window or an open popup covers it, outside the window, or where that space is
 * out of view.
 */
#include "components/ui_helpers.h"

#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>

namespace merovan {
namespace {

using gui::test::HeadlessFrame;

TEST(UiHelpers, BodyFontSizeAndRowHeight) {
    gui::Context ctx;
    EXPECT_FLOAT_EQ(get_body_font_size(ctx), 12.5f);
    // The row height is 1.4 times the body font size: 12.5 gives 17.5, and with the Body style
    // removed the fallback size of 14 gives 19.6.
    EXPECT_FLOAT_EQ(get_row_height(ctx), 17.5f);
    gui::Style style = ctx.style();
    style.text_styles.erase(gui::TextStyle::Body);
    ctx.set_style(style);
    EXPECT_FLOAT_EQ(get_body_font_size(ctx), 14.0f);
    EXPECT_FLOAT_EQ(get_row_height(ctx), 19.6f);
}

TEST(UiHelpers, WindowCentredOnTheScreen) {
    HeadlessFrame h({1600, 800});
    h.frame({});
    const WindowPlacement p = get_wnd_center_pos(h.ctx(), 300, 80);
    EXPECT_FLOAT_EQ(p.size.x, 300);
    EXPECT_FLOAT_EQ(p.size.y, 80);
    // (1600 - 300) / 2 = 650 and (800 - 80) / 2 = 360.
    EXPECT_FLOAT_EQ(p.pos.x, 650);
    EXPECT_FLOAT_EQ(p.pos.y, 360);
}

// A window over the display without padding whose free space starts at y = top.
void area_from(float top, const std::function<void()>& body) {
    // With no padding the window's free space starts exactly at the cursor y set below.
    gui::test::draw_filling_display(
        "area",
        [&] {
            ImGui::SetCursorPosY(top);
            body();
        },
        gui::test::Padding::None);
}

// Case one has free space from y 20 to 800 with its middle at 410, so the 400-high window starts
// at 210, and x is (1600 - 900) / 2 = 350. In the third case the space from 100 to 300 has its
// middle at 200, giving y 0.
TEST(UiHelpers, WindowCentredOnTheFreeSpaceIsAlways400High) {
    struct Case {
        ImVec2 display;
        float top;
        float width;
        ImVec2 pos;
    };
    for (const Case& c :
         {Case{{1600, 800}, 20, 900, {350, 210}}, Case{{1600, 800}, 20, 1000, {300, 210}},
          // An area lower than 400: the window reaches above it.
          Case{{1000, 300}, 100, 900, {50, 0}}}) {
        HeadlessFrame h(c.display);
        WindowPlacement p{};
        h.frame([&] { area_from(c.top, [&] { p = get_rect_center_pos(c.width); }); });
        EXPECT_FLOAT_EQ(p.size.x, c.width);
        EXPECT_FLOAT_EQ(p.size.y, 400);
        EXPECT_FLOAT_EQ(p.pos.x, c.pos.x);
        EXPECT_FLOAT_EQ(p.pos.y, c.pos.y);
    }
}

class PointerTest : public ::testing::Test {
protected:
    HeadlessFrame h{{800, 600}};
    bool contains = false;
    bool floating = false;
    bool menu = false;
    float top = 20;

    // Draws the area with, when the flags ask for them, a popup opened from inside the area and a
    // floating window over its lower right; each draw rewrites contains.
    void draw() {
        area_from(top, [&] {
            contains = ui_contains_pointer();
            if (menu) {
                ImGui::OpenPopup("menu");
            }
            if (ImGui::BeginPopup("menu")) {
                ImGui::TextUnformatted("a menu entry over the area");
                ImGui::EndPopup();
            }
        });
        if (floating) {
            ImGui::SetNextWindowPos(ImVec2(400, 300));
            ImGui::SetNextWindowSize(ImVec2(200, 150));
            ImGui::Begin("findings");
            ImGui::End();
        }
    }
    // Returns contains as written by the last draw after the mouse moved to pos.
    bool at(ImVec2 pos) {
        h.move_mouse(pos);
        h.settle([&] { draw(); });
        h.frame([&] { draw(); });
        return contains;
    }
};

TEST_F(PointerTest, TrueOverTheFreeSpace) {
    EXPECT_TRUE(at({100, 100}));
    // y 10 lies above top = 20, where the area's free space starts.
    EXPECT_FALSE(at({100, 10})); // above the free space
}

TEST_F(PointerTest, FalseOutsideTheWindow) {
    h.frame([&] { draw(); });
    h.mouse_leave();
    h.settle([&] { draw(); });
    EXPECT_FALSE(contains);
}

TEST_F(PointerTest, FalseWhereAFloatingWindowCoversTheArea) {
    floating = true;
    // The point 450, 350 lies inside the floating window placed at 400, 300 with size 200 by 150.
    EXPECT_FALSE(at({450, 350}));
    EXPECT_TRUE(at({100, 100}));
}

TEST_F(PointerTest, FalseWhereAnOpenMenuCoversTheArea) {
    menu = true;
    h.move_mouse({30, 30});
    // Three frames let the popup open and lay out, so its text can be found and its position used.
    h.frames(3, [&] { draw(); });
    const gui::test::DrawnText* entry = h.find_text("a menu entry over the area");
    ASSERT_NE(entry, nullptr) << h.all_text();
    // The popup text's centre lies over the area, yet the pointer must not count as over it.
    EXPECT_FALSE(at(entry->center()));
}

// Free space that is scrolled or clipped out of view does not count.
TEST_F(PointerTest, FalseWhereTheFreeSpaceIsOutOfView) {
    top = 700; // below the window's bottom edge
    // The free space starts at 700, below the 600-high display, so neither point over the window
    // reaches it.
    EXPECT_FALSE(at({100, 650}));
    EXPECT_FALSE(at({100, 590}));
}

} // namespace
} // namespace merovan
