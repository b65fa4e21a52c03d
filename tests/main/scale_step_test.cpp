// The GUI scale step in real frames: the shortcuts taken from the frame's
// input, the rule applied, the change record and the new scale.

#include "main/scale_helper.h"
#include "platform/gui/testing/headless_frame.h"
#include "platform/logging/log.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace merovan {
namespace {

using gui::Key;
using gui::KeyPress;
using gui::Modifiers;
using logging::Level;

// CTRL_SHIFT and CTRL_ALT are built by position; the cases that use them expect no change and no
// record.
constexpr Modifiers CTRL = Modifiers::command();
constexpr Modifiers CTRL_SHIFT{false, true, true};
constexpr Modifiers CTRL_ALT{true, true, false};

// record holds the one debug message the step must log, or nullopt when the scale must not change.
struct StepCase {
    std::string name;
    float start;
    std::vector<KeyPress> presses; // all within one frame
    float expected;
    std::optional<std::string> record;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class ScaleStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(ScaleStep, AppliesTheRuleToThePressesOfOneFrame) {
    const StepCase& c = GetParam();
    gui::test::HeadlessFrame h;
    h.ctx().set_pixels_per_point(c.start);
    h.frame([] {}); // the start scale is in place

    // Started after the setup frame, so only the records of the step frame are counted.
    logging::LogCapture capture;
    h.frame([&] {
        for (const KeyPress& press : c.presses) {
            h.ctx().input().add(press);
        }
        scale_ui_with_keyboard_shortcuts(h.ctx());
    });

    EXPECT_FLOAT_EQ(h.ctx().pixels_per_point(), c.expected);
    std::vector<std::string> records;
    for (const logging::CapturedRecord& r : capture.records()) {
        // Other records are ignored; each scale record must be at Debug level.
        if (r.message.starts_with("Changed GUI scale to ")) {
            EXPECT_EQ(r.level, Level::Debug);
            records.push_back(r.message);
        }
    }
    if (c.record) {
        EXPECT_EQ(records, std::vector<std::string>{*c.record});
    } else {
        EXPECT_TRUE(records.empty());
    }
}

// Several presses in one frame act as one flag, so three ups give 1.1. An up and a down cancel.
// With no presses, an off-grid start (1.25) is rounded to 1.3 and logged. The last lambda names
// each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleStep,
    ::testing::Values(
        StepCase{"Up", 1.0f, {{Key::ArrowUp, CTRL}}, 1.1f, "Changed GUI scale to 1.1"},
        StepCase{"Down", 2.0f, {{Key::ArrowDown, CTRL}}, 1.9f, "Changed GUI scale to 1.9"},
        StepCase{"UpAtTheTop", 5.0f, {{Key::ArrowUp, CTRL}}, 5.0f, std::nullopt},
        StepCase{"DownAtTheBottom", 0.2f, {{Key::ArrowDown, CTRL}}, 0.2f, std::nullopt},
        StepCase{
            "UpAndDown", 1.0f, {{Key::ArrowUp, CTRL}, {Key::ArrowDown, CTRL}}, 1.0f, std::nullopt},
        StepCase{"ThreeUpsCountOnce",
                 1.0f,
                 {{Key::ArrowUp, CTRL}, {Key::ArrowUp, CTRL}, {Key::ArrowUp, CTRL}},
                 1.1f,
                 "Changed GUI scale to 1.1"},
        StepCase{"CtrlShiftUp", 1.0f, {{Key::ArrowUp, CTRL_SHIFT}}, 1.0f, std::nullopt},
        StepCase{"CtrlAltUp", 1.0f, {{Key::ArrowUp, CTRL_ALT}}, 1.0f, std::nullopt},
        StepCase{"PlainUp", 1.0f, {{Key::ArrowUp, {}}}, 1.0f, std::nullopt},
        StepCase{"OffGridStart", 1.25f, {}, 1.3f, "Changed GUI scale to 1.3"},
        StepCase{"OnGridStart", 1.0f, {}, 1.0f, std::nullopt},
        StepCase{"ToAWholeNumber", 1.9f, {{Key::ArrowUp, CTRL}}, 2.0f, "Changed GUI scale to 2"}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return param.param.name; });

TEST(ScaleStep, TakesTheScaleShortcutsAndCtrl0OutOfTheFrame) {
    gui::test::HeadlessFrame h;
    bool up_left = true;
    bool zero_left = true;
    // Each flag starts at the opposite of its expected value, so the test only passes if the frame
    // ran.
    bool other_left = false;
    h.frame([&] {
        gui::FrameInput& input = h.ctx().input();
        input.add({Key::ArrowUp, CTRL});
        input.add({Key::Num0, CTRL});
        input.add({Key::Num0, {}}); // no Ctrl: not the scale's
        scale_ui_with_keyboard_shortcuts(h.ctx());
        up_left = input.consume_key(CTRL, Key::ArrowUp);
        zero_left = input.consume_key(CTRL, Key::Num0);
        // consume_key finding nothing shows the scale step already took that shortcut.
        other_left = input.consume_key({}, Key::Num0);
    });
    EXPECT_FALSE(up_left);
    EXPECT_FALSE(zero_left);
    EXPECT_TRUE(other_left);
    // Ctrl+0 resets nothing.
    EXPECT_FLOAT_EQ(h.ctx().pixels_per_point(), 1.1f);
}

// Unlike presses added inside one frame, these two window presses both count: 1.1 goes down twice
// to 0.9.
TEST(ScaleStep, KeyPressesThroughTheWindowInputChangeTheScale) {
    gui::test::HeadlessFrame h;
    const auto draw = [&] { scale_ui_with_keyboard_shortcuts(h.ctx()); };
    h.frame(draw);
    h.key(Key::ArrowUp, CTRL);
    h.settle(draw);
    EXPECT_FLOAT_EQ(h.ctx().pixels_per_point(), 1.1f);
    h.key(Key::ArrowDown, CTRL);
    h.key(Key::ArrowDown, CTRL);
    h.settle(draw);
    EXPECT_FLOAT_EQ(h.ctx().pixels_per_point(), 0.9f);
}

} // namespace
} // namespace merovan
