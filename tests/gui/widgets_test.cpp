/*
 * Tests the widget helpers by drawing them in a HeadlessFrame. A draw lambda is run again on every
 * frame, and input is queued with click, key or type and then played through settle. Most tests
 * run two frames first so that windows and layout exist before text is looked up by position.
 * Repaint requests are drained with take_repaint_request, so a check sees only what the last frame
 * asked for.
 */
#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/widgets.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace merovan::gui {
namespace {

// A window over the whole display without padding, so positions are easy to read.
void full_window(const char* name, const std::function<void()>& body) {
    // With no padding, positions inside the window equal display positions.
    test::draw_filling_display(name, body, test::Padding::None);
}

TEST(Widgets, SpinnerKeepsFramesComingOnlyWhileShown) {
    test::HeadlessFrame h({300, 200});
    bool shown = true;
    const auto draw = [&] {
        full_window("w", [&] {
            if (shown) {
                centered_spinner();
            }
        });
    };
    h.frames(2, draw);
    // Draining here makes the next check see only the request made by the frame at 749.
    h.take_repaint_request();
    h.frame(draw);
    EXPECT_TRUE(h.take_repaint_request());
    shown = false;
    h.frame(draw);
    // Once the spinner is not drawn, no further frames are requested, so an idle window stops
    // repainting.
    EXPECT_FALSE(h.take_repaint_request());
}

TEST(Widgets, CenteredLabelSitsInTheMiddleOfTheFreeSpace) {
    test::HeadlessFrame h({300, 200});
    h.frames(2, [] { full_window("w", [] { centered_label("No data."); }); });
    const test::DrawnText* t = h.find_text("No data.");
    ASSERT_NE(t, nullptr) << h.all_text();
    // The 300x200 display has its centre at (150, 100). The tolerance allows for rounding to whole
    // pixels.
    EXPECT_NEAR(t->center().x, 150.0f, 1.5f);
    EXPECT_NEAR(t->center().y, 100.0f, 2.0f);
}

// Sections at different sizes share one baseline, keep their colours and
// start after their leading space.
TEST(Widgets, RichTextLaysSectionsOutOnOneLine) {
    test::HeadlessFrame h({300, 200});
    RichText text;
    text.add("⏺", FontId{13.5f, FontFamily::Proportional}, rgba8(255, 0, 0))
        .add("Errors", FontId{12.5f, FontFamily::Proportional}, rgba8(0, 0, 255), 2.0f);
    ImVec2 size{};
    h.frames(2, [&] {
        full_window("w", [&] {
            rich_label(text);
            size = ImGui::GetItemRectSize();
        });
    });
    const test::DrawnText* icon = h.find_text("⏺");
    const test::DrawnText* name = h.find_text("Errors");
    ASSERT_TRUE(icon && name) << h.all_text();
    EXPECT_EQ(icon->color, IM_COL32(255, 0, 0, 255));
    EXPECT_EQ(name->color, IM_COL32(0, 0, 255, 255));
    EXPECT_NEAR(icon->size, 13.5f, 1e-3f);
    EXPECT_NEAR(name->size, 12.5f, 1e-3f);
    EXPECT_NEAR(name->min.x - icon->max.x, 2.0f, 1.01f);
    EXPECT_NEAR(size.x, name->max.x - icon->min.x, 1.01f);
    // text.size(), worked out without drawing, must match the item rectangle that rich_label
    // reported.
    EXPECT_NEAR(size.x, text.size().x, 0.01f);
}

TEST(Widgets, SelectablesAndLinksReportPrimaryClicks) {
    test::HeadlessFrame h({300, 200});
    bool selected = false;
    int link_clicks = 0;
    RichText chip;
    chip.add("error: 12", FontId{}, rgba8(200, 200, 200));
    const auto draw = [&] {
        full_window("w", [&] {
            if (selectable_rich("chip", selected, chip)) {
                selected = true;
            }
            if (link("Download version: 0.4.0")) {
                ++link_clicks;
            }
            if (selectable_label(false, "Cc")) {
                selected = false;
            }
        });
    };
    h.frames(2, draw);
    ASSERT_NE(h.find_text("error: 12"), nullptr) << h.all_text();
    h.click(h.find_text("error: 12")->center(), 2); // a middle click selects nothing
    // settle runs frames until the queued press and release have both been taken in.
    h.settle(draw);
    EXPECT_FALSE(selected);
    h.click(h.find_text("error: 12")->center());
    h.settle(draw);
    EXPECT_TRUE(selected);
    h.click(h.find_text("Download version: 0.4.0")->center());
    h.settle(draw);
    EXPECT_EQ(link_clicks, 1);
    h.click(h.find_text("Cc")->center());
    h.settle(draw);
    EXPECT_FALSE(selected);
}

TEST(Widgets, ToggleButtonClicksAndTooltipsShowOnHover) {
    test::HeadlessFrame h({300, 200});
    bool on = false;
    const auto draw = [&] {
        full_window("w", [&] {
            if (toggle_button("📊", on)) {
                on = !on;
            }
            hover_tooltip("Toggle timeline view [ALT + T]");
        });
    };
    h.frames(2, draw);
    EXPECT_FALSE(h.has_text("Toggle timeline view [ALT + T]"));
    const test::DrawnText* button = h.find_text("📊");
    ASSERT_NE(button, nullptr) << h.all_text();
    h.click(button->center());
    h.settle(draw);
    EXPECT_TRUE(on);
    // The pointer stays over the button after the click, and these frames let the hover tooltip
    // appear.
    h.frames(2, draw);
    EXPECT_TRUE(h.has_text("Toggle timeline view [ALT + T]")) << h.all_text();
}

// A text field over a text with a character above U+FFFF that has no icon:
// typing around it, typing such characters, and copying and pasting through
// the system clipboard keep every character.
class TextFieldTest : public ::testing::Test {
protected:
    TextFieldTest() {
        // Copy and paste go through the fixture's string, so a test can read and set it directly.
        h.ctx().set_clipboard(Context::Clipboard{
            .get = [this] { return clipboard; },
            .set = [this](const std::string& copied) { clipboard = copied; },
        });
        // Two frames let the window appear and give the field the focus through
        // SetKeyboardFocusHere.
        h.frames(2, draw);
    }

    test::HeadlessFrame h{{400, 200}};
    std::string text = "\U0001F980 crabs";
    std::string clipboard;
    std::vector<std::string> seen; // the text after each change
    // The lambda captures this, so it refers to this fixture's members.
    std::function<void()> draw = [this] {
        full_window("w", [&] {
            if (ImGui::IsWindowAppearing()) {
                ImGui::SetKeyboardFocusHere();
            }
            // Each frame in which input_text reports a change adds the new text to seen.
            if (input_text("##f", text)) {
                seen.push_back(text);
            }
        });
    };
};

TEST_F(TextFieldTest, TypingAroundACharacterAboveTheBasicPlaneKeepsIt) {
    h.key(Key::End);
    h.type("!");
    h.settle(draw);
    ASSERT_FALSE(seen.empty()) << "the field has the focus";
    EXPECT_EQ(seen.front(), "\U0001F980 crabs!") << "the first keystroke keeps it";
    h.key(Key::Home);
    h.type("x");
    h.key(Key::ArrowRight);
    h.key(Key::Delete);    // the space after the crab
    h.key(Key::Backspace); // the crab itself: one character
    h.type("\U0001F419 ");
    h.settle(draw);
    // Trace: Home then "x" gives "x🦀 crabs!". ArrowRight steps over the whole crab, Delete removes
    // the space and Backspace removes the crab. Typing "🐙 " then gives "x🐙 crabs!".
    EXPECT_EQ(text, "x\U0001F419 crabs!");
    // Typed characters above U+FFFF keep their order among the others.
    h.key(Key::Home);
    h.type("\U0001F980a\U0001F4BE\U0001F419b");
    h.settle(draw);
    EXPECT_EQ(text, "\U0001F980a\U0001F4BE\U0001F419bx\U0001F419 crabs!");
    // No step may hold U+FFFD, so no typed character was turned into the replacement character on
    // the way.
    for (const std::string& step : seen) {
        EXPECT_EQ(step.find("\uFFFD"), std::string::npos) << step;
    }
    // One typed over the selection replaces it.
    h.key(Key::A, Modifiers::command());
    h.type("\U0001F980");
    h.settle(draw);
    // Command+A selects everything, so the single typed character becomes the whole text.
    EXPECT_EQ(text, "\U0001F980");
}

TEST_F(TextFieldTest, CopyAndPasteCarryTheRealCharacters) {
    h.key(Key::A, Modifiers::command());
    h.key(Key::C, Modifiers::command());
    h.settle(draw);
    EXPECT_EQ(clipboard, "\U0001F980 crabs");
    // The pasted text holds a real U+E000 private-use character as well as the octopus, and both
    // must reach the field unchanged.
    clipboard = " \U0001F419\uE000";
    h.key(Key::End);
    h.key(Key::V, Modifiers::command());
    h.settle(draw);
    EXPECT_EQ(text, "\U0001F980 crabs \U0001F419\uE000");
}

} // namespace
} // namespace merovan::gui
