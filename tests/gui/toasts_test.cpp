#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/toasts.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <thread>

namespace merovan::gui {
namespace {

using Seconds = std::chrono::duration<double>;

TEST(Toasts, StackDownFromTheTopRightCorner) {
    test::HeadlessFrame h({1000, 600});
    ToastList toasts;
    toasts.add(Toast{ToastKind::Error, "Failed to load namespaces", Seconds{3.5}, false});
    toasts.add(Toast{ToastKind::Info, "Error: no kubeconfig", Seconds{10}, true});
    h.frame([&] { show_toasts(toasts); });

    const test::DrawnText* first = h.find_text("Failed to load namespaces");
    const test::DrawnText* second = h.find_text("Error: no kubeconfig");
    ASSERT_TRUE(first && second) << h.all_text();
    // 8 points from the corner, the caption 10 points inside its box.
    EXPECT_NEAR(first->max.x, 1000.0f - 8.0f - 10.0f, 1.0f);
    EXPECT_NEAR(second->max.x, 1000.0f - 8.0f - 10.0f, 1.0f);
    EXPECT_FLOAT_EQ(first->min.y, 8.0f + 10.0f);
    // The next box starts 8 points below the first one's bottom.
    const float first_bottom = first->min.y + ImGui::GetFontSize() + 10.0f;
    EXPECT_NEAR(second->min.y, first_bottom + 8.0f + 10.0f, 0.5f);
    EXPECT_EQ(first->color, ImGui::GetColorU32(h.ctx().visuals().error_fg_color));
}

TEST(Toasts, GoWhenTheirTimeIsUpAndKeepFramesComingMeanwhile) {
    test::HeadlessFrame h({1000, 600});
    ToastList toasts;
    toasts.add(Toast{ToastKind::Info, "short", Seconds{0.5}, true});
    toasts.add(Toast{ToastKind::Info, "long", Seconds{2.0}, false});
    const auto draw = [&] { show_toasts(toasts); };
    h.set_time_step(0.25);
    h.frame(draw); // shown first: the time step before it does not count
    EXPECT_TRUE(h.take_repaint_request());
    h.frames(2, draw);
    EXPECT_FALSE(h.has_text("short"));
    EXPECT_TRUE(h.has_text("long"));
    h.frames(6, draw);
    EXPECT_TRUE(toasts.empty());
    h.take_repaint_request();
    h.frame(draw);
    EXPECT_FALSE(h.take_repaint_request());
    EXPECT_FALSE(h.has_text("long"));
}

// A toast posted from another thread shows in the next frame, raised with
// the toasts of the UI thread, behind them when they came first.
TEST(Toasts, APostedToastShowsInTheNextFrame) {
    test::HeadlessFrame h({1000, 600});
    ToastList toasts;
    const auto draw = [&] { show_toasts(toasts); };
    h.frame(draw);
    toasts.add(Toast{ToastKind::Info, "raised here", Seconds{10}, false});
    std::thread([inbox = toasts.inbox()] {
        inbox->post(
            Toast{ToastKind::Error, "Failed to save to /x: File too large", Seconds{10}, true});
    }).join();
    h.frame(draw);
    const test::DrawnText* here = h.find_text("raised here");
    const test::DrawnText* posted = h.find_text("Failed to save to /x: File too large");
    ASSERT_TRUE(here && posted) << h.all_text();
    EXPECT_LT(here->min.y, posted->min.y);
    EXPECT_EQ(posted->color, ImGui::GetColorU32(h.ctx().visuals().error_fg_color));
    EXPECT_EQ(toasts.size(), 2u);
}

} // namespace
} // namespace merovan::gui
