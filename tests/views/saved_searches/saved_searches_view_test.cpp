// The "Saved searches" tab in real ImGui frames over a settings record: the
// filter, the labels with their tooltips, the "⚙" menu with its switching
// labels and tooltips, edit mode (name and colour applied as they change,
// Enter ending the edit) and deletion by id.
#include "views/saved_searches/saved_searches_view.h"

#include "components/saved_search_label.h"
#include "components/ui_helpers.h"
#include "config/config.h"
#include "types/uuid.h"

#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

namespace merovan {
namespace {

using gui::Key;
using gui::test::DrawnText;

// Text of each row's menu button; counting its drawn runs counts the rows the table shows, whether
// they show a label or a name field.
constexpr const char* GEAR = "\u2699";
// The icon the rows in these tests show; a row in edit mode draws the name field instead of its
// label, so counting this icon tells how many rows still show a label.
constexpr const char* ICON = "\u23FA";

// Each test draws the real view into a headless ImGui frame over a settings record held in
// ctx.config. The view reads and writes that record, so the tests check edits through searches()
// rather than through the view. Without set_searches the record comes from default_config, and its
// two rows are "Errors" (red, default on) and "Warnings" (default off).
class SavedSearchesTab : public ::testing::Test {
protected:
    void draw() {
        // The view draws into a window that fills the display, so row positions depend only on the
        // 800 by 600 display and the style.
        gui::test::draw_filling_display("tab", [&] { view->show(ctx); });
    }
    void frame() {
        h.frame([&] { draw(); });
    }
    // Called after every input, so that its effect reaches both the record and the drawn text
    // before the test looks.
    void settle() {
        h.settle([&] { draw(); });
    }
    // A window that ImGui sizes itself shows from its second frame on.
    void first_look() {
        frame();
        frame();
    }

    // Every run of exactly this text, in drawing order (a pop-up comes last).
    std::vector<const DrawnText*> all(std::string_view text) const {
        std::vector<const DrawnText*> found;
        for (const DrawnText& t : h.texts()) {
            if (t.text == text) {
                found.push_back(&t);
            }
        }
        return found;
    }
    void click(std::string_view text) {
        const auto found = all(text);
        // An ASSERT inside a helper returns only from the helper, so the test goes on and its
        // later expectations report the failure again.
        ASSERT_FALSE(found.empty()) << text << " not drawn in\n" << h.all_text();
        // The last run is used because when a pop-up also draws this text, it is drawn after the
        // rows, and the click must land on its item.
        h.click(found.back()->center());
        settle();
    }
    void hover(std::string_view text) {
        const auto found = all(text);
        ASSERT_FALSE(found.empty()) << text << " not drawn in\n" << h.all_text();
        h.move_mouse(found.back()->center());
        settle();
        frame(); // a tooltip shows after a frame of hovering
    }
    // Opens the "⚙" menu of the n-th shown row.
    void open_menu(std::size_t row) {
        const auto gears = all(GEAR);
        // Guards the index before gears[row] is read.
        ASSERT_GT(gears.size(), row) << h.all_text();
        h.click(gears[row]->center());
        settle();
    }
    // Returns a copy and lets the borrow end before the test reads it; the tests call it again
    // after each input to see the newest state.
    std::vector<SavedSearch> searches() const { return ctx.config.borrow()->saved_searches; }
    // Called before first_look, so the very first frame already draws the new list.
    void set_searches(std::vector<SavedSearch> list) {
        ctx.config.borrow_mut()->saved_searches = std::move(list);
    }

    AppCtx ctx{SharedConfig{default_config()}, nullptr};
    gui::test::HeadlessFrame h{ImVec2(800, 600)};
    // Held by pointer so that a test can swap in a fresh tab while keeping the same record.
    std::unique_ptr<SavedSearchesView> view = std::make_unique<SavedSearchesView>();
};

// Each call gets a new id, so two searches with equal names can still be told apart;
// compile_query("x+").value() expects the pattern to compile.
SavedSearch saved(std::string name, Rgba color = {0, 128, 255, 255}) {
    SavedSearch search;
    search.id = new_uuid();
    search.name = std::move(name);
    search.query = compile_query("x+").value();
    search.color = color;
    return search;
}

// The colour here is premultiplied, and the check below traces it: (128, 64, 0, 128) divides to
// 128·255/128 = 255 and 64·255/128 = 127.5, which rounds to 128, giving straight (255, 128, 0)
// with alpha 128.
TEST(TextForSavedSearch, IsTheIconInItsColourThenTheNameAfterTwoPoints) {
    SavedSearch search = saved("Timeouts", Rgba{128, 64, 0, 128});
    search.icon = U'\u2605';
    const gui::Color text_color(0.1f, 0.2f, 0.3f, 1.0f);
    const gui::RichText text = text_for_saved_search(search, text_color, 17.0f);
    ASSERT_EQ(text.sections.size(), 2u);
    EXPECT_EQ(text.sections[0].text, "\u2605");
    EXPECT_EQ(text.sections[0].leading_space, 0.0f);
    EXPECT_EQ(text.sections[0].font, (gui::FontId{17.0f, gui::FontFamily::Proportional}));
    // The colour kept premultiplied, drawn straight: half-transparent orange.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(text.sections[0].color), IM_COL32(255, 128, 0, 128));
    EXPECT_EQ(text.sections[1].text, "Timeouts");
    // The name sits 2 points after the icon; the icon itself has no leading space.
    EXPECT_EQ(text.sections[1].leading_space, 2.0f);
    EXPECT_EQ(text.sections[1].font, (gui::FontId{17.0f, gui::FontFamily::Proportional}));
    EXPECT_TRUE(gui::same_color(text.sections[1].color, text_color));
}

// on_close returns true, so the tab never blocks closing, and a new view starts with an empty
// filter.
TEST_F(SavedSearchesTab, IsTypeOneTitledSavedSearchesAndAlwaysCloses) {
    EXPECT_EQ(view->view_type(), ViewType::SavedSearches);
    EXPECT_EQ(view->title(), "Saved searches");
    EXPECT_TRUE(view->on_close(ctx));
    EXPECT_EQ(view->filter, "");
}

// Only the filter field's text is drawn: no rows, no buttons, no empty-list message.
TEST_F(SavedSearchesTab, WithAnEmptyListOnlyTheFilterFieldShows) {
    set_searches({});
    first_look();
    ASSERT_EQ(h.texts().size(), 1u) << h.all_text();
    EXPECT_EQ(h.texts()[0].text, "Filter");
}

TEST_F(SavedSearchesTab, RowsShowTheIconInItsColourAndTheNameWithANameAndQueryTooltip) {
    first_look();
    const auto icons = all(ICON);
    ASSERT_EQ(icons.size(), 2u) << h.all_text();
    EXPECT_EQ(icons[0]->color, IM_COL32(255, 0, 0, 255));
    EXPECT_EQ(icons[1]->color, IM_COL32(207, 111, 57, 255));
    EXPECT_EQ(all(GEAR).size(), 2u);

    const DrawnText* errors = h.find_text("Errors");
    const DrawnText* warnings = h.find_text("Warnings");
    ASSERT_TRUE(errors && warnings) << h.all_text();
    EXPECT_LT(errors->min.y, warnings->min.y) << "list order";
    EXPECT_EQ(errors->color, ImGui::GetColorU32(ImGuiCol_Text));
    EXPECT_NEAR(errors->size, get_body_font_size(h.ctx()), 0.01f);
    EXPECT_NEAR(icons[0]->size, get_body_font_size(h.ctx()), 0.01f);
    // 2 points between the icon and the name.
    EXPECT_GT(errors->min.x, icons[0]->max.x);
    // Rows are at least the row height apart.
    EXPECT_GE(warnings->min.y - errors->min.y, get_row_height(h.ctx()) - 0.01f);

    hover("Errors");
    // The tooltip is the name, a colon, then the query's pattern.
    EXPECT_TRUE(h.has_text("Errors: .*\\s((?i)error|fatal|failed(?-i))\\s.*")) << h.all_text();
}

TEST_F(SavedSearchesTab, TheFilterKeepsNamesContainingItIgnoringCase) {
    // The filter stays as typed ("ERR"), while the match ignores case, so "Timeouts (err)" is
    // kept.
    set_searches({saved("Errors"), saved("Warnings"), saved("Timeouts (err)")});
    first_look();
    const DrawnText* field = h.find_text("Filter");
    ASSERT_TRUE(field);
    h.click(field->center());
    settle();
    h.type("ERR");
    settle();
    EXPECT_EQ(view->filter, "ERR");
    EXPECT_TRUE(h.has_text("Errors"));
    EXPECT_TRUE(h.has_text("Timeouts (err)"));
    EXPECT_FALSE(h.has_text("Warnings")) << h.all_text();
    EXPECT_EQ(all(GEAR).size(), 2u);
    // The filter hides rows; it deletes nothing.
    EXPECT_EQ(searches().size(), 3u);
}

// Each menu item switches default_ on the row it was opened from and on no other row; the label
// and tooltip then show the opposite action.
TEST_F(SavedSearchesTab, TheMenuLabelsAndTooltipsFollowTheFlags) {
    first_look();
    open_menu(0); // "Errors": default on
    EXPECT_TRUE(h.has_text("Edit")) << h.all_text();
    EXPECT_TRUE(h.has_text("Disable default"));
    EXPECT_FALSE(h.has_text("Enable default"));
    EXPECT_TRUE(h.has_text("Delete"));
    hover("Disable default");
    EXPECT_TRUE(h.has_text("Don't search by default in every log")) << h.all_text();
    hover("Delete");
    EXPECT_TRUE(h.has_text("Delete saved search")) << h.all_text();

    click("Disable default");
    EXPECT_FALSE(h.has_text("Disable default")) << "the menu closes";
    EXPECT_FALSE(searches()[0].default_);
    // Warnings was off already, so after this click no row is on.
    EXPECT_FALSE(searches()[1].default_);

    open_menu(1); // "Warnings": default off
    EXPECT_TRUE(h.has_text("Enable default")) << h.all_text();
    hover("Enable default");
    EXPECT_TRUE(h.has_text("Search by default in every log")) << h.all_text();
    click("Enable default");
    EXPECT_TRUE(searches()[1].default_);
    EXPECT_FALSE(searches()[0].default_);

    open_menu(0);
    EXPECT_TRUE(h.has_text("Enable default")) << "Errors was switched off";
}

// Edit sets the editing flag in the record, and the menu then offers "Save" in place of "Edit".
TEST_F(SavedSearchesTab, EditRenamesKeystrokeByKeystrokeAndEnterEndsTheEdit) {
    first_look();
    open_menu(1);
    click("Edit");
    EXPECT_TRUE(searches()[1].editing);
    EXPECT_FALSE(searches()[0].editing);
    EXPECT_FALSE(h.has_text("Edit")) << "the menu closes";
    // In edit mode the row shows the name field instead of the label.
    EXPECT_EQ(all(ICON).size(), 1u) << h.all_text();
    open_menu(1);
    EXPECT_TRUE(h.has_text("Save")) << h.all_text();
    // (400, 500) lies below the two rows, in empty space inside the tab.
    h.click(ImVec2(400, 500)); // a click outside closes the menu
    settle();
    EXPECT_FALSE(h.has_text("Save"));

    // With the label gone, "Warnings" is now the name field's text, so the click focuses the
    // field.
    click("Warnings"); // into the name field, the cursor after the text
    h.key(Key::End);
    settle();
    h.type("!");
    settle();
    // Each keystroke is written to the record at once; Enter only clears editing.
    EXPECT_EQ(searches()[1].name, "Warnings!") << "applied without Enter";
    h.key(Key::Backspace);
    settle();
    h.key(Key::Backspace);
    settle();
    EXPECT_EQ(searches()[1].name, "Warning");
    EXPECT_TRUE(searches()[1].editing);

    h.key(Key::Enter);
    settle();
    EXPECT_FALSE(searches()[1].editing);
    EXPECT_EQ(searches()[1].name, "Warning");
    EXPECT_EQ(all(ICON).size(), 2u) << "back to the label";
    EXPECT_TRUE(h.has_text("Warning"));
    // The query is never touched.
    EXPECT_EQ(query_pattern(searches()[1].query), ".*\\s((?i)warn(?-i))\\s.*");
}

TEST_F(SavedSearchesTab, LeavingTheNameFieldWithoutEnterKeepsTheEditAndSaveEndsIt) {
    first_look();
    open_menu(0);
    click("Edit");
    click("Errors");
    h.type("X");
    settle();
    // A click elsewhere takes the focus without Enter.
    h.click(ImVec2(400, 500));
    settle();
    EXPECT_TRUE(searches()[0].editing);
    EXPECT_NE(searches()[0].name.find('X'), std::string::npos);

    open_menu(0);
    click("Save");
    EXPECT_FALSE(searches()[0].editing);
    EXPECT_EQ(all(ICON).size(), 2u);
}

// A character beyond U+FFFF must come back byte for byte after typing in the field.
TEST_F(SavedSearchesTab, AnIconAboveTheBasicPlaneInANameSurvivesAnEdit) {
    set_searches({saved("\U0001F4BE saves")});
    ctx.config.borrow_mut()->saved_searches[0].editing = true;
    first_look();
    const DrawnText* field = h.find_text_containing("\U0001F4BE saves");
    ASSERT_TRUE(field) << "the field shows the icon\n" << h.all_text();
    h.click(field->center());
    settle();
    h.key(Key::End);
    h.type("!");
    settle();
    EXPECT_EQ(searches()[0].name, "\U0001F4BE saves!");
}

// Trace: Home puts the cursor before the crab, typing inserts "🐙 ", ArrowRight steps over the crab
// as one character, and "+" lands after it, giving "🐙 🦀+ crabs!".
TEST_F(SavedSearchesTab, AnyCharacterAboveTheBasicPlaneSurvivesTypingAroundAndThroughAnEdit) {
    set_searches({saved("\U0001F980 crabs")});
    ctx.config.borrow_mut()->saved_searches[0].editing = true;
    first_look();
    // Without a glyph it shows as the replacement character.
    const DrawnText* field = h.find_text_containing("\uFFFD crabs");
    ASSERT_TRUE(field) << h.all_text();
    h.click(field->center());
    settle();
    h.key(Key::End);
    h.type("!");
    settle();
    EXPECT_EQ(searches()[0].name, "\U0001F980 crabs!") << "the first keystroke keeps it";
    h.key(Key::Home);
    h.type("\U0001F419 ");
    h.key(Key::ArrowRight);
    h.type("+");
    settle();
    EXPECT_EQ(searches()[0].name, "\U0001F419 \U0001F980+ crabs!") << "applied as typed";
    h.key(Key::Enter);
    settle();
    EXPECT_FALSE(searches()[0].editing);
    EXPECT_EQ(searches()[0].name, "\U0001F419 \U0001F980+ crabs!");
}

// Deleting every character and pressing Enter leaves an empty name; the row is neither removed nor
// refused.
TEST_F(SavedSearchesTab, AnEmptyNameIsAccepted) {
    set_searches({saved("ab")});
    ctx.config.borrow_mut()->saved_searches[0].editing = true;
    first_look();
    click("ab");
    h.key(Key::End);
    h.key(Key::Backspace);
    h.key(Key::Backspace);
    settle();
    h.key(Key::Enter);
    settle();
    EXPECT_EQ(searches()[0].name, "");
    EXPECT_FALSE(searches()[0].editing);
    EXPECT_EQ(all(ICON).size(), 1u) << "the row stays, with its icon alone";
}

// The filter "errors" hides "Errands". Backspacing "Errors" to "Error" drops that row too, yet its
// editing flag stays set in the record.
TEST_F(SavedSearchesTab, ARenamedSearchLeavesTheFilterStillInEditMode) {
    set_searches({saved("Errors"), saved("Errands")});
    view->filter = "errors";
    first_look();
    ASSERT_EQ(all(GEAR).size(), 1u) << h.all_text();
    open_menu(0);
    click("Edit");
    click("Errors");
    h.key(Key::End);
    h.key(Key::Backspace); // "Error" no longer contains "errors"
    settle();
    frame();
    EXPECT_EQ(searches()[0].name, "Error");
    EXPECT_TRUE(all(GEAR).empty()) << "the row left the table\n" << h.all_text();
    EXPECT_TRUE(searches()[0].editing);

    // Back under the filter, the row is still in edit mode: no label, a field.
    view->filter = "err";
    frame();
    EXPECT_EQ(all(GEAR).size(), 2u);
    EXPECT_EQ(all(ICON).size(), 1u) << "only Errands shows its label\n" << h.all_text();
    EXPECT_TRUE(searches()[0].editing);
}

TEST_F(SavedSearchesTab, EditModeLivesInTheRecordAcrossANewTab) {
    first_look();
    open_menu(0);
    click("Edit");
    // Edit mode lives in the record, not in the view, so a fresh tab shows the field again.
    view = std::make_unique<SavedSearchesView>(); // closed and opened again
    first_look();
    EXPECT_TRUE(searches()[0].editing);
    EXPECT_EQ(all(ICON).size(), 1u) << "Errors still shows its field\n" << h.all_text();
}

TEST_F(SavedSearchesTab, TheColourButtonAppliesEveryPickAtOnce) {
    first_look();
    open_menu(0);
    click("Edit");
    // The colour button sits left of the name field.
    const DrawnText* name = h.find_text("Errors");
    ASSERT_TRUE(name) << h.all_text();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::GetFrameHeight();
    // Steps left from the name text by the field's padding, the spacing between items and half a
    // button width, which lands on the centre of the colour button just before the field.
    h.click(ImVec2(name->min.x - style.FramePadding.x - style.ItemSpacing.x - button * 0.5f,
                   name->center().y));
    settle();
    const DrawnText* red = h.find_text("R:255");
    ASSERT_TRUE(red) << "the picker opens with its inputs\n" << h.all_text();
    EXPECT_TRUE(h.find_text("A:255")) << "with alpha\n" << h.all_text();

    // Dragging the red value changes the record while the drag goes on.
    const ImVec2 from = red->center();
    h.move_mouse(from);
    h.mouse_down();
    settle();
    for (int step = 1; step <= 5; ++step) {
        h.move_mouse(ImVec2(from.x - 10.0f * static_cast<float>(step), from.y));
        settle();
    }
    const Rgba during = searches()[0].color;
    EXPECT_LT(during.r, 255) << "applied before the button is released";
    EXPECT_EQ(during.g, 0);
    EXPECT_EQ(during.b, 0);
    EXPECT_EQ(during.a, 255);
    h.mouse_up();
    settle();
    EXPECT_EQ(searches()[0].color, during);
    EXPECT_TRUE(searches()[0].editing);
}

// Both rows are named "Same", so only the id can tell them apart: deleting row 1 leaves the red
// first row and its id.
TEST_F(SavedSearchesTab, DeletingOneOfTwoEqualNamesRemovesTheOneClicked) {
    set_searches({saved("Same", {255, 0, 0, 255}), saved("Same", {0, 0, 255, 255})});
    const auto first = searches()[0].id;
    first_look();
    open_menu(1);
    click("Delete");
    ASSERT_EQ(searches().size(), 1u);
    EXPECT_EQ(searches()[0].id, first);
    const auto icons = all(ICON);
    ASSERT_EQ(icons.size(), 1u) << h.all_text();
    EXPECT_EQ(icons[0]->color, IM_COL32(255, 0, 0, 255));
    EXPECT_FALSE(h.has_text("Delete")) << "the menu closes";
}

} // namespace
} // namespace merovan
