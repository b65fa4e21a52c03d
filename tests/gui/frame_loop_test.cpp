// The reactive frame loop's rule in real headless frames: after input the GUI
// is drawn until it has settled, so what a click starts (a pop-up that is
// measured before it shows, a change drawn after the widget that made it)
// completes without further input; an idle GUI asks for no frame; a press and
// a release queued together are both seen; an item held still asks for no
// frames unless holding it changes what is drawn.
#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

namespace merovan::gui {
namespace {

struct FrameLoop : ::testing::Test {
    test::HeadlessFrame h{ImVec2(640, 480)};
    bool ticked = false;
    int clicks = 0;
    int lines = 1;
    bool growing = false;

    void draw() {
        test::draw_filling_display("host", [&] { show(); });
    }
    void show() {
        if (ImGui::Button("Open")) {
            ImGui::OpenPopup("menu");
        }
        if (ImGui::BeginPopup("menu")) {
            ImGui::TextUnformatted("Inside the menu");
            ImGui::EndPopup();
        }
        // A label that tells what the checkbox is, drawn before the box: a
        // change shows only in the next frame.
        ImGui::TextUnformatted(ticked ? "now on" : "now off");
        ImGui::Checkbox("Tick me", &ticked);
        if (ImGui::Button("Count")) {
            ++clicks;
        }
        if (growing) {
            ++lines; // a layout that never settles
        }
        for (int i = 0; i < lines; ++i) {
            ImGui::TextUnformatted("row");
        }
    }
    test::HeadlessFrame::LoopEnd loop(int max_frames = 300) {
        return h.run_loop(
            [&] {
                draw();
                return false;
            },
            max_frames);
    }
    ImVec2 at(const char* text) {
        const test::DrawnText* t = h.find_text(text);
        EXPECT_TRUE(t) << text << " not drawn in\n" << h.all_text();
        return t ? t->center() : ImVec2(-1, -1);
    }
};

TEST_F(FrameLoop, AnIdleGuiAsksForNoFrame) {
    h.frames(2, [&] { draw(); });
    const auto first = loop();
    EXPECT_TRUE(first.idle);
    const auto again = loop();
    EXPECT_TRUE(again.idle);
    EXPECT_EQ(again.frames, 0);
}

TEST_F(FrameLoop, APopUpOpenedByAClickIsDrawnWithoutFurtherInput) {
    h.frames(2, [&] { draw(); });
    ASSERT_TRUE(loop().idle);
    h.click(at("Open"));
    const auto end = loop();
    EXPECT_TRUE(end.idle);
    // The move, the press and the release take a frame each; the pop-up
    // opens on the release and is measured in a hidden frame before it shows.
    EXPECT_TRUE(h.has_text("Inside the menu")) << h.all_text();
    EXPECT_GE(end.frames, 3 + Context::FRAMES_AFTER_INPUT);
    EXPECT_LE(end.frames, 3 + Context::FRAMES_AFTER_INPUT + 10);
}

TEST_F(FrameLoop, AChangeDrawnBeforeItsWidgetShowsWithoutFurtherInput) {
    h.frames(2, [&] { draw(); });
    h.click(at("Tick me"));
    ASSERT_TRUE(loop().idle);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(h.has_text("now on")) << h.all_text();
}

TEST_F(FrameLoop, APressAndAReleaseQueuedTogetherAreBothSeen) {
    h.frames(2, [&] { draw(); });
    // The pointer rests on the box; then a tap: press and release at once.
    h.move_mouse(at("Tick me"));
    ASSERT_TRUE(loop().idle);
    h.mouse_down();
    h.mouse_up();
    ASSERT_TRUE(loop().idle);
    EXPECT_TRUE(ticked);
    // Two taps queued within one frame's time are two clicks.
    h.move_mouse(at("Count"));
    ASSERT_TRUE(loop().idle);
    h.mouse_down();
    h.mouse_up();
    h.mouse_down();
    h.mouse_up();
    ASSERT_TRUE(loop().idle);
    EXPECT_EQ(clicks, 2);
}

// The first window whose name starts with `prefix` (a child window's name
// ends with its id), or null.
ImGuiWindow* window_named(const test::HeadlessFrame& h, std::string_view prefix) {
    h.window(""); // makes the harness's ImGui context current
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(w->Name).substr(0, prefix.size()) == prefix) {
            return w;
        }
    }
    return nullptr;
}

// Holding the button still on an item asks for no frames once the GUI has
// settled, on a plain button as on a scroll bar (pressed on its track, so
// that the list jumps there first); moving the pointer during the hold asks
// for frames, and the release still acts.
TEST_F(FrameLoop, HoldingStillAsksForNoFramesOnceSettled) {
    int presses = 0;
    const auto draw_hold = [&] {
        test::draw_filling_display("hold", [&] {
            if (ImGui::Button("Press")) {
                ++presses;
            }
            ImGui::BeginChild("list", ImVec2(300, 200), true);
            for (int i = 0; i < 200; ++i) {
                ImGui::Text("row %d", i);
            }
            ImGui::EndChild();
        });
    };
    const auto hold_loop = [&] {
        return h.run_loop([&] {
            draw_hold();
            return false;
        });
    };
    h.frames(2, draw_hold);
    ImGuiWindow* list = window_named(h, "hold/list");
    ASSERT_NE(list, nullptr);
    const ImRect bar = ImGui::GetWindowScrollbarRect(list, ImGuiAxis_Y);
    ASSERT_GT(bar.GetHeight(), 100.0f);
    struct Case {
        const char* item;
        ImVec2 at;
        ImVec2 move; // a move during the hold that stays on the item
    };
    const ImVec2 button = at("Press");
    for (const Case& c :
         {Case{"button", button, ImVec2(3.0f, 1.0f)},
          Case{"scroll bar", ImVec2(bar.GetCenter().x, bar.Max.y - 20.0f), ImVec2(0.0f, -30.0f)}}) {
        SCOPED_TRACE(c.item);
        h.move_mouse(c.at);
        ASSERT_TRUE(hold_loop().idle);
        const float scroll = list->Scroll.y;
        h.mouse_down();
        const auto pressed = hold_loop();
        EXPECT_TRUE(pressed.idle);
        EXPECT_LE(pressed.frames, 1 + Context::FRAMES_AFTER_INPUT + 6);
        // Held still: nothing wanted, not even seconds later.
        EXPECT_EQ(hold_loop().frames, 0);
        EXPECT_FALSE(h.ctx().take_frame_wanted(10.0));
        EXPECT_FALSE(h.ctx().repaint_due());
        const float jumped = list->Scroll.y;
        // The pointer moves during the hold: frames again (the scroll bar's
        // grab follows it), then none.
        h.move_mouse(ImVec2(c.at.x + c.move.x, c.at.y + c.move.y));
        const auto moved = hold_loop();
        EXPECT_TRUE(moved.idle);
        EXPECT_GE(moved.frames, 1 + Context::FRAMES_AFTER_INPUT);
        EXPECT_EQ(hold_loop().frames, 0);
        if (std::string_view(c.item) == "scroll bar") {
            EXPECT_GT(jumped, scroll);
            EXPECT_LT(list->Scroll.y, jumped);
        }
        h.mouse_up();
        EXPECT_TRUE(hold_loop().idle);
        EXPECT_EQ(hold_loop().frames, 0);
    }
    EXPECT_EQ(presses, 1);
}

// A button in repeat mode held still repeats without further input, at
// ImGui's repeat rate, with its effect drawn (the count is drawn before the
// button, so each repeat shows a frame later); the release stops it.
TEST_F(FrameLoop, AHeldRepeatButtonRepeatsWithoutFurtherInput) {
    int count = 0;
    const auto draw_repeat = [&] {
        test::draw_filling_display("repeat", [&] {
            ImGui::Text("count %d", count);
            ImGui::PushButtonRepeat(true);
            if (ImGui::Button("More")) {
                ++count;
            }
            ImGui::PopButtonRepeat();
        });
    };
    const auto repeat_loop = [&](int max_frames) {
        return h.run_loop(
            [&] {
                draw_repeat();
                return false;
            },
            max_frames);
    };
    h.frames(2, draw_repeat);
    h.move_mouse(at("More"));
    ASSERT_TRUE(repeat_loop(300).idle);
    h.mouse_down();
    const double pressed_at = h.ctx().frame_time();
    const auto held = repeat_loop(200);
    EXPECT_FALSE(held.idle);
    const double held_for = h.ctx().frame_time() - pressed_at;
    ASSERT_GT(held_for, 1.0);
    h.window(""); // makes the harness's ImGui context current
    const ImGuiIO& io = ImGui::GetIO();
    const double repeats = 1.0 + (held_for - io.KeyRepeatDelay) / (io.KeyRepeatRate * 0.5);
    EXPECT_GE(count, static_cast<int>(repeats * 0.8)) << held_for << " s held";
    EXPECT_LE(count, static_cast<int>(repeats) + 2) << held_for << " s held";
    h.mouse_up();
    EXPECT_TRUE(repeat_loop(300).idle);
    const int released = count;
    EXPECT_TRUE(h.has_text("count " + std::to_string(count))) << h.all_text();
    EXPECT_EQ(repeat_loop(300).frames, 0);
    EXPECT_EQ(count, released);
}

TEST_F(FrameLoop, AGuiThatNeverSettlesStopsAfterTheLimit) {
    h.frames(2, [&] { draw(); });
    growing = true;
    h.move_mouse(ImVec2(600, 400));
    const auto end = loop();
    EXPECT_TRUE(end.idle);
    EXPECT_LE(end.frames, 1 + Context::FRAMES_AFTER_INPUT + Context::MAX_SETTLE_FRAMES + 1);
}

} // namespace
} // namespace merovan::gui
