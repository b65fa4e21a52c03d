// The reactive frame loop's rule in real headless frames: after input the GUI
// is drawn until it has settled, so what a click starts (a pop-up that is
// measured before it shows, a change drawn after the widget that made it)
// completes without further input; an idle GUI asks for no frame; a press and
// a release queued together are both seen.
#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

namespace merovan::gui {
namespace {

struct FrameLoop : ::testing::Test {
    test::HeadlessFrame h{ImVec2(640, 480)};
    bool ticked = false;
    int clicks = 0;
    int lines = 1;
    bool growing = false;

    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(h.display_size());
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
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
        ImGui::End();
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

TEST_F(FrameLoop, AnItemHeldDownKeepsFramesComingUntilReleased) {
    h.frames(2, [&] { draw(); });
    h.move_mouse(at("Count"));
    ASSERT_TRUE(loop().idle);
    h.mouse_down();
    const auto held = loop(50);
    EXPECT_FALSE(held.idle);
    EXPECT_EQ(held.frames, 50);
    h.mouse_up();
    EXPECT_TRUE(loop().idle);
    EXPECT_EQ(clicks, 1);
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
