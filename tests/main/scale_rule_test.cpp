/*
 * Checks the pure GUI scale rule and its text form. next_gui_scale takes the current factor and
 * the frame's up and down flags, steps by 0.1, clamps to 0.2 to 5 and rounds to the tenth grid;
 * gui_scale_text prints the result. A table covers single steps, cancelling flags, both clamps and
 * off-grid starts. A loop then shows that 60 steps up and back stay exactly on the grid.
 */
#include "main/scale_helper.h"

#include <gtest/gtest.h>

#include <ostream>

namespace merovan {
namespace {

struct ScaleCase {
    float current;
    bool up;
    bool down;
    float expected;
};

// Lets gtest show a case as e.g. "1 up down" in failure output instead of the struct's raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.current << (c.up ? " up" : "") << (c.down ? " down" : "");
}

class ScaleRule : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleRule, StepsClampsAndRoundsToTheTenthGrid) {
    const ScaleCase& c = GetParam();
    // EXPECT_FLOAT_EQ allows a few ULPs of error; exact equality with the grid is checked by the
    // loop test below.
    EXPECT_FLOAT_EQ(next_gui_scale(c.current, c.up, c.down), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleRule,
    ::testing::Values(ScaleCase{1.0f, true, false, 1.1f}, ScaleCase{1.0f, false, true, 0.9f},
                      ScaleCase{1.0f, true, true, 1.0f}, ScaleCase{1.0f, false, false, 1.0f},
                      ScaleCase{5.0f, true, false, 5.0f}, ScaleCase{0.2f, false, true, 0.2f},
                      ScaleCase{4.95f, true, false, 5.0f}, ScaleCase{0.3f, false, true, 0.2f},
                      // Off-grid starting factors land on the grid, halves upwards.
                      ScaleCase{1.25f, false, false, 1.3f}, ScaleCase{0.25f, false, false, 0.3f},
                      ScaleCase{1.24f, false, false, 1.2f}, ScaleCase{8.0f, false, false, 5.0f},
                      ScaleCase{0.05f, false, false, 0.2f}));

TEST(ScaleRule, StaysExactlyOnTheGridOverManySteps) {
    // Repeated single-precision steps must not drift off the 0.1 grid: going up
    // from 0.2 to 5 and back gives the same float as the rule applied once.
    float s = 0.2f;
    // 48 steps take 0.2 to 5.0, so the last 12 of the 60 iterations exercise the top clamp.
    for (int i = 0; i < 60; ++i) {
        s = next_gui_scale(s, true, false);
        // Exact comparison: each stepped value must be a fixed point of the rounding rule.
        EXPECT_EQ(s, next_gui_scale(s, false, false));
    }
    EXPECT_EQ(s, 5.0f);
    for (int i = 0; i < 60; ++i) {
        s = next_gui_scale(s, false, true);
    }
    // The reference is 0.2f passed through the rule once, the same float any on-grid path must
    // reach.
    EXPECT_EQ(s, next_gui_scale(0.2f, false, false));
}

TEST(ScaleText, IsTheShortestDecimalForm) {
    EXPECT_EQ(gui_scale_text(next_gui_scale(1.0f, true, false)), "1.1");
    EXPECT_EQ(gui_scale_text(next_gui_scale(1.25f, false, false)), "1.3");
    // Whole numbers print with no decimal point.
    EXPECT_EQ(gui_scale_text(2.0f), "2");
    EXPECT_EQ(gui_scale_text(next_gui_scale(0.2f, false, false)), "0.2");
}

} // namespace
} // namespace merovan
