// The log tab in real ImGui frames over a real line store and search service
// (fed through the line worker, no cluster): the waiting state, the keys and
// the wheel, follow, the search field's modes and failures, the chips, the
// menus, jumps and closing.
#include "tab_harness.h"
#include "views/log/log_view.h"

#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/toasts.h"
#include "platform/logging/log.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>

namespace merovan {
namespace {

using namespace std::chrono_literals;
using gui::Key;
using gui::Modifiers;
using gui::test::DrawnText;
using test::FedStore;

// The log tab of a TabHarness in an 800 x 600 display, under the names the
// tests use. No test opens the real save dialog.
class LogViewTest : public ::testing::Test {
protected:
    // Every save click chooses no path unless a test installs its own chooser.
    LogViewTest() {
        view.saver.choose_path = [] { return std::optional<std::string>{}; };
    }

    // This returns a view separate from the harness's own `view`. Tests use it for a second tab or
    // a bare one.
    std::unique_ptr<LogView> make_view() { return harness.make_view(); }
    void draw() { harness.draw(); }
    void frame() { harness.frame(); }
    void settle() { harness.settle(); }

    // Clicks the first run drawn with exactly this text.
    void click(const char* text) {
        // ASSERT_TRUE in a void helper only returns from the helper, so the calling test carries
        // on after a miss.
        const DrawnText* found = h.find_text(text);
        ASSERT_TRUE(found) << text << " not drawn in\n" << h.all_text();
        h.click(found->center());
        settle();
    }
    // Frames as the window's loop draws them, with no further input; true
    // when the loop went idle (nothing wanted another frame).
    bool loop() {
        // The frame callback only draws. The result tells whether the loop stopped requesting
        // frames on its own.
        return h
            .run_loop([&] {
                draw();
                return false;
            })
            .idle;
    }
    // A click and then only the frames the window's loop would draw.
    void click_and_loop(const char* text) {
        const DrawnText* found = h.find_text(text);
        ASSERT_TRUE(found) << text << " not drawn in\n" << h.all_text();
        h.click(found->center());
        // A click that keeps requesting frames without end fails here.
        ASSERT_TRUE(loop()) << "the frames did not stop after a click on " << text;
    }
    void hover_table() {
        // (400, 400) lies over the table in the 800 x 600 display. Keys and the wheel act only
        // while the pointer is over the tab.
        h.move_mouse(ImVec2(400, 400));
        settle();
    }
    std::vector<SearchPtr> searches() const { return harness.searches(); }

    // The references below bind to members of the harness, so they must stay declared after it.
    test::TabHarness harness{{}, ImVec2(800, 600)};
    gui::test::HeadlessFrame& h = harness.h;
    AppCtx& ctx = harness.ctx;
    MonotonicTime& now = harness.now;
    FedStore& fed = harness.fed;
    LogView& view = *harness.view;
    std::function<void()>& extra = harness.extra;
    logging::LogCapture capture;
};

TEST_F(LogViewTest, WithoutAStreamAsksForAPod) {
    auto bare = make_view();
    // The bare view is drawn in its own window filling the display, since it is not the harness's
    // tab.
    h.frame([&] { gui::test::draw_filling_display("bare", [&] { bare->show(ctx); }); });
    EXPECT_TRUE(h.has_text("Please select a pod")) << h.all_text();
    EXPECT_EQ(bare->get_row_count(), 0u);
}

// "Cc" is the label of the case mode button, used here to tell whether the toolbar is drawn.
TEST_F(LogViewTest, EmptyStoreShowsTheSpinnerForTenWholeSecondsThenNoData) {
    frame();
    EXPECT_FALSE(h.has_text("No data."));
    EXPECT_FALSE(h.has_text("Cc")) << "no toolbar while empty";
    EXPECT_TRUE(h.take_repaint_request()) << "the spinner keeps frames coming";

    // At 10999 ms the tab is still waiting. One more millisecond reaches 11 s and shows "No
    // data.".
    now += 10999ms;
    frame();
    EXPECT_FALSE(h.has_text("No data."));
    now += 1ms;
    frame();
    EXPECT_TRUE(h.has_text("No data.")) << h.all_text();
    EXPECT_FALSE(h.has_text("Cc"));

    // Lines arriving later replace the empty state with the toolbar and the rows.
    fed.add_numbered(3);
    frame();
    EXPECT_FALSE(h.has_text("No data."));
    EXPECT_TRUE(h.has_text("Cc"));
    EXPECT_TRUE(h.has_text("line 2"));
}

TEST_F(LogViewTest, MovementKeysWithRowsTenToFortyDrawn) {
    struct Case {
        Key key;
        std::size_t top;
    };
    for (const Case c : {Case{Key::PageDown, 40}, Case{Key::PageUp, 0}, Case{Key::ArrowDown, 11},
                         Case{Key::ArrowUp, 9}}) {
        // Each key gets a fresh 100-row store attached to the same view, with follow switched back
        // on.
        FedStore store;
        store.add_numbered(100);
        view.attach(store.source());
        view.follow = true;
        frame();
        hover_table();
        // The range is set after the frame so the key acts on rows 10-40. The expected tops match
        // movement_target: 40, 0, 11 and 9.
        view.first_visible_row = 10;
        view.last_visible_row = 40;
        h.key(c.key);
        settle();
        EXPECT_FALSE(view.follow) << static_cast<int>(c.key);
        // The key's target shows both in the table state and in the view's own copy of the range.
        EXPECT_EQ(view.table.state.first_visible_row, c.top) << static_cast<int>(c.key);
        EXPECT_EQ(view.first_visible_row, c.top);
    }
}

TEST_F(LogViewTest, MovementKeysThatDoNotApplyLeaveFollowAlone) {
    fed.add_numbered(100);
    frame();
    hover_table();
    // Following: the last row is drawn, so Page Down and Arrow Down do nothing.
    ASSERT_EQ(view.last_visible_row, 99u);
    // While following, row 99 is already drawn, so neither down key has a target and follow stays
    // on.
    h.key(Key::PageDown);
    h.key(Key::ArrowDown);
    settle();
    EXPECT_TRUE(view.follow);
    EXPECT_EQ(view.last_visible_row, 99u);

    // Row 0 drawn first: Arrow Up does nothing.
    view.follow = false;
    // With row 0 first drawn, Arrow Up has no target, so follow is left as it is.
    view.first_visible_row = 0;
    view.last_visible_row = 30;
    view.follow = true;
    h.key(Key::ArrowUp);
    settle();
    EXPECT_TRUE(view.follow);
}

TEST_F(LogViewTest, KeysActOnlyWhileThePointerIsOverTheTab) {
    fed.add_numbered(100);
    frame();
    // With the pointer outside the tab, both the arrow key and Alt+X are ignored, so follow and
    // the last drawn row stay as they were.
    h.mouse_leave();
    settle();
    view.first_visible_row = 10;
    view.last_visible_row = 40;
    h.key(Key::ArrowUp);
    h.key(Key::X, Modifiers::alt_only());
    settle();
    EXPECT_TRUE(view.follow);
    EXPECT_EQ(view.last_visible_row, 99u);
}

TEST_F(LogViewTest, WheelSwitchesFollowOffAndAltXJumpsToTheEndOnce) {
    fed.add_numbered(1000);
    frame();
    hover_table();
    ASSERT_EQ(view.last_visible_row, 999u);
    // Scrolling the wheel up over the table turns follow off and leaves the last row out of view.
    h.scroll(5.0f);
    settle();
    EXPECT_FALSE(view.follow);
    EXPECT_LT(view.last_visible_row, 999u);

    // Alt+X turns follow on, reaches row 999, and uses up scroll_to_end within the same settle.
    h.key(Key::X, Modifiers::alt_only());
    settle();
    EXPECT_TRUE(view.follow);
    EXPECT_EQ(view.last_visible_row, 999u);
    EXPECT_FALSE(view.table.state.scroll_to_end);

    // New lines keep showing while following.
    fed.add_numbered(10, 1000);
    // The ten new lines are numbered from 1000, so following shows row 1009 last.
    frame();
    EXPECT_EQ(view.last_visible_row, 1009u);
}

TEST_F(LogViewTest, WheelOverAFloatingWindowAboveTheTabKeepsFollow) {
    fed.add_numbered(1000);
    // The floating window covers 300-500 on both axes, which includes the hover point (400, 400).
    extra = [] {
        ImGui::SetNextWindowPos(ImVec2(300, 300));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("floating");
        ImGui::TextUnformatted("over the tab");
        ImGui::End();
    };
    frame();
    h.move_mouse(ImVec2(400, 400));
    settle();
    // The wheel lands on the floating window, so the tab keeps following.
    h.scroll(5.0f);
    settle();
    EXPECT_TRUE(view.follow);
}

TEST_F(LogViewTest, FollowButtonJumpsToTheEnd) {
    fed.add_numbered(1000);
    view.follow = false;
    frame();
    ASSERT_LT(view.last_visible_row, 999u);
    // The down-arrow glyph is the follow button.
    click("\u2B07");
    EXPECT_TRUE(view.follow);
    EXPECT_EQ(view.last_visible_row, 999u);
}

TEST_F(LogViewTest, TypedSearchInBothModes) {
    struct Case {
        const char* mode;
        const char* pattern;
    };
    // Each mode gets a fresh store. The expected pattern shows the inline flag added only in
    // case-insensitive mode.
    for (const Case c : {Case{"Cc", "(?i)error"}, Case{".*", "error"}}) {
        FedStore store;
        store.add_lines({"2024-03-05T10:00:00.000000000Z an error here"});
        view.attach(store.source());
        frame();
        // The mode button is clicked first, then the field by its hint text "Search".
        click(c.mode);
        click("Search");
        h.type("error");
        h.key(Key::Enter);
        settle();
        // The pump lets the worker take in the new search before the frame draws its chip.
        store.pump();
        frame();
        const auto state = store.svc->read();
        ASSERT_EQ(state->searches().size(), 1u) << c.mode;
        const SearchPtr& s = state->searches()[0];
        EXPECT_EQ(s->name(), "error");
        EXPECT_EQ(query_pattern(s->pattern), c.pattern);
        // A search that was sent empties the field.
        EXPECT_EQ(view.search_text, "");
        EXPECT_TRUE(h.has_text("error: 1")) << h.all_text();
    }
}

TEST_F(LogViewTest, FailedSearchKeepsTheTextUntilTheFieldIsFocusedAgain) {
    fed.add_numbered(3);
    frame();
    click("Search");
    // An unbalanced bracket fails to compile as a pattern. The error is logged, and no search is
    // added.
    h.type("[");
    h.key(Key::Enter);
    settle();
    fed.pump();
    EXPECT_TRUE(capture.has_prefix(logging::Level::Error, "Failed to search: missing ]"))
        << capture.records().size();
    EXPECT_EQ(view.search_text, "[");
    EXPECT_TRUE(searches().empty());

    // The field now shows "[" instead of the hint, and focusing it empties it.
    click("[");
    EXPECT_EQ(view.search_text, "");
}

TEST_F(LogViewTest, EnterOnAnEmptyFieldOrLeavingWithoutEnterSearchesNothing) {
    fed.add_numbered(3);
    frame();
    click("Search");
    // Enter on an empty field sends nothing.
    h.key(Key::Enter);
    settle();
    click("Search");
    h.type("error");
    // Clicking a line leaves the field without Enter, so the typed text stays and nothing is
    // searched.
    click("line 1");
    fed.pump();
    EXPECT_TRUE(searches().empty());
    EXPECT_EQ(view.search_text, "error");
}

TEST_F(LogViewTest, EscapeLeavesTheFocusedFieldEmpty) {
    fed.add_numbered(3);
    frame();
    // A failed search keeps its text in the field.
    click("Search");
    h.type("[");
    h.key(Key::Enter);
    settle();
    ASSERT_EQ(view.search_text, "[");
    // Focusing empties the field, and Escape does not bring the text back.
    click("[");
    ASSERT_EQ(view.search_text, "");
    // Escape after focusing does not restore the failed text, and the hint returns in the empty
    // field.
    h.key(Key::Escape);
    settle();
    frame();
    EXPECT_EQ(view.search_text, "");
    EXPECT_FALSE(h.has_text("[")) << h.all_text();
    EXPECT_TRUE(h.has_text("Search")) << "the hint shows in the empty field";
    // Typed text goes with Escape as well, and nothing is searched.
    click("Search");
    h.type("warn");
    // Escape also drops freshly typed text without sending a search.
    h.key(Key::Escape);
    settle();
    frame();
    EXPECT_EQ(view.search_text, "");
    EXPECT_FALSE(h.has_text("warn"));
    fed.pump();
    EXPECT_TRUE(searches().empty());
}

TEST_F(LogViewTest, ToolbarMenusAndATypedSearchActWithoutFurtherInput) {
    fed.add_numbered(3);
    frame();
    // Every step below must let the loop go idle, so each menu and search completes within the
    // frames the loop asks for itself.
    ASSERT_TRUE(loop());
    // "⚙": the menu opens, a tick shows its column.
    click_and_loop("\u2699");
    ASSERT_TRUE(h.has_text("Show pod")) << h.all_text();
    click_and_loop("Show pod");
    EXPECT_TRUE(view.show_pod);
    EXPECT_TRUE(h.has_text("Pod")) << h.all_text();
    // A click on the table, outside the menu, closes it.
    h.click(ImVec2(400, 400));
    ASSERT_TRUE(loop());
    ASSERT_FALSE(h.has_text("Show pod")) << "a click outside closes the menu";

    // "🔎": the menu opens, a pick closes it and sends its search.
    click_and_loop("🔎");
    ASSERT_TRUE(h.has_text("Warnings")) << h.all_text();
    click_and_loop("Warnings");
    EXPECT_FALSE(h.has_text("Warnings")) << h.all_text();
    fed.pump();
    ASSERT_EQ(searches().size(), 1u);

    // A typed search: once the worker has taken it in and asked for a frame
    // (as it does after each batch), its chip shows.
    click_and_loop("Search");
    h.type("line [12]");
    h.key(Key::Enter);
    ASSERT_TRUE(loop());
    fed.pump();
    h.ctx().request_repaint();
    ASSERT_TRUE(loop());
    EXPECT_TRUE(h.has_text("line [12]: 2")) << h.all_text();
    EXPECT_EQ(view.search_text, "");
}

// The field starts with stale text, and Alt+F over the tab both focuses it and empties it.
TEST_F(LogViewTest, AltFFocusesAndEmptiesTheSearchField) {
    fed.add_numbered(3);
    view.search_text = "old";
    frame();
    hover_table();
    h.key(Key::F, Modifiers::alt_only());
    settle();
    EXPECT_EQ(view.search_text, "");
    h.type("warn");
    settle();
    EXPECT_EQ(view.search_text, "warn");
}

TEST_F(LogViewTest, ChipsSelectOpenAndRemoveBySearch) {
    // Of the five lines, A matches two and B matches one. B's findings window is opened
    // beforehand.
    SearchPtr a = test::make_search("line [12]", "A", Rgba{255, 0, 0, 255});
    SearchPtr b = test::make_search("line 3", "B", Rgba{0, 0, 255, 255});
    FedStore store({a, b});
    store.add_numbered(5);
    view.attach(store.source());
    view.findings.windows[b->id].open = true;
    frame();
    ASSERT_TRUE(h.has_text("A: 2")) << h.all_text();
    ASSERT_TRUE(h.has_text("B: 1"));

    // A primary click on an unselected chip selects it, opens its window and closes the other
    // window.
    click("A: 2");
    EXPECT_EQ(view.findings.selected_search, a->id);
    EXPECT_TRUE(view.findings.windows[a->id].open);
    EXPECT_FALSE(view.findings.windows[b->id].open);

    // A primary click on the selected chip changes nothing.
    view.findings.windows[a->id].open = false;
    click("A: 2");
    EXPECT_EQ(view.findings.selected_search, a->id);
    EXPECT_FALSE(view.findings.windows[a->id].open);

    const DrawnText* chip_b = h.find_text("B: 1");
    ASSERT_TRUE(chip_b);
    // A click with button 2 removes search B from the service, together with its results and its
    // chip.
    h.click(chip_b->center(), 2);
    settle();
    const auto state = store.svc->read();
    ASSERT_EQ(state->searches().size(), 1u);
    EXPECT_EQ(state->searches()[0]->id, a->id);
    EXPECT_EQ(state->results(*b), nullptr);
    EXPECT_FALSE(h.has_text("B: 1"));
}

TEST_F(LogViewTest, SavedSearchMenuStartsANewSearchWithANewId) {
    fed.add_lines({"2024-03-05T10:00:00.000000000Z a warn line"});
    frame();
    click("🔎");
    ASSERT_TRUE(h.has_text("Errors")) << h.all_text();
    click("Warnings");
    EXPECT_FALSE(h.has_text("Errors")) << "a pick closes the menu";
    fed.pump();
    const auto found = searches();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->name(), "Warnings");
    const auto config = ctx.config.borrow();
    // The picked entry sits at index 1 of the saved searches. The search started from it copies
    // the query but gets a new id.
    EXPECT_NE(found[0]->id, config->saved_searches[1].id);
    EXPECT_EQ(found[0]->pattern, config->saved_searches[1].query);
}

TEST_F(LogViewTest, SavedSearchThatCannotBeSentIsLogged) {
    fed.add_numbered(1);
    // With the queue closed the search cannot be sent, so the pick only logs the failure.
    fed.close_queue();
    frame();
    click("🔎");
    click("Errors");
    EXPECT_TRUE(capture.has_prefix(logging::Level::Error, "Failed to add search: "));
}

TEST_F(LogViewTest, SavedSearchMenuLabelsAreTheIconInItsColourAndTheName) {
    fed.add_numbered(1);
    frame();
    click("🔎");
    const DrawnText* errors = h.find_text("Errors");
    ASSERT_TRUE(errors) << h.all_text();
    std::vector<const DrawnText*> icons;
    for (const DrawnText& t : h.texts()) {
        if (t.text == "\u23FA") {
            icons.push_back(&t);
        }
    }
    // The table's no-match marker of the row comes first, the menu last.
    ASSERT_EQ(icons.size(), 3u) << h.all_text();
    // The icon before "Errors" takes that search's colour, sits left of the label, and the label
    // keeps the default text colour.
    EXPECT_EQ(icons[1]->color, IM_COL32(255, 0, 0, 255));
    EXPECT_EQ(icons[2]->color, IM_COL32(207, 111, 57, 255));
    EXPECT_LT(icons[1]->max.x, errors->min.x);
    EXPECT_EQ(errors->color, ImGui::GetColorU32(ImGuiCol_Text));
}

TEST_F(LogViewTest, ColumnMenuStaysOpenAndShowsColumns) {
    fed.add_numbered(3);
    frame();
    EXPECT_FALSE(h.has_text("Pod"));
    click("\u2699");
    click("Show pod");
    EXPECT_TRUE(view.show_pod);
    // Showing the pod also takes Pod out of hidden_columns, and the second click puts it back.
    EXPECT_FALSE(view.hidden_columns.contains(LogColumn::Pod));
    EXPECT_TRUE(h.has_text("Show container")) << "the menu stays open";
    click("Show timestamp");
    EXPECT_TRUE(h.has_text("Pod"));
    EXPECT_TRUE(h.has_text("Timestamp"));
    click("Show pod");
    EXPECT_TRUE(view.hidden_columns.contains(LogColumn::Pod));
}

TEST_F(LogViewTest, ToolbarTogglesAndSave) {
    fed.add_numbered(3);
    frame();
    // The timeline turns on by the toolbar button and off again by Alt+T over the table.
    click("📊");
    EXPECT_TRUE(view.show_timeline);
    hover_table();
    h.key(Key::T, Modifiers::alt_only());
    settle();
    EXPECT_FALSE(view.show_timeline);

    // "💾" saves with the columns as they are at the click.
    test::TempDir dir;
    // The chooser counts its calls, so the test can check that one click asks for a path exactly
    // once.
    const auto path = dir.path() / "tab.log";
    int asked = 0;
    view.saver.choose_path = [&] {
        ++asked;
        return std::optional<std::string>{path.string()};
    };
    view.show_pod = true;
    click("💾");
    EXPECT_EQ(asked, 1);
    // Hiding the pod after the click does not change the save, because the columns are taken at
    // the click.
    view.show_pod = false;
    // The save runs outside the frame, so frames are drawn until the saver reports no running job.
    ASSERT_TRUE(test::eventually([&] {
        frame();
        return view.saver.running() == 0;
    }));
    // With the pod column shown, each line is written as pod, a tab, then the text.
    EXPECT_EQ(test::read_file(path), "pod-a\tline 0\npod-a\tline 1\npod-a\tline 2\n");
    EXPECT_TRUE(ctx.toasts.empty()) << "a save that succeeds shows nothing";
}

TEST_F(LogViewTest, ASaveThatFailsShowsAnErrorToast) {
    fed.add_numbered(3);
    // The toasts drawn after the tab, as the frame draws them.
    extra = [&] { gui::show_toasts(ctx.toasts); };
    frame();
    test::TempDir dir;
    const std::string path = (dir.path() / "full.log").string();
    view.saver.choose_path = [&] { return std::optional<std::string>{path}; };
    // A zero file-size limit makes the write fail. The system's message ends the caption.
    const test::FileSizeLimit full{0};
    click("💾");
    const std::string caption = "Failed to save to " + path + ": File too large";
    ASSERT_TRUE(test::eventually([&] {
        frame();
        return h.find_text_containing("Failed to save to") != nullptr;
    })) << h.all_text();
    ASSERT_EQ(ctx.toasts.size(), 1u);
    EXPECT_EQ(ctx.toasts.toasts().front().toast.caption, caption);
    // A failed save writes no "done" record.
    EXPECT_EQ(capture.count(logging::Level::Info, "Done saving to file"), 0u);
}

TEST_F(LogViewTest, JumpsFromTheFindingsWindows) {
    fed.add_numbered(1000);
    frame();
    const boost::uuids::uuid id = fed.store->read().at(500).id();
    view.findings.jump = JumpToLine{JumpKind::ScrollOnly, id};
    frame();
    view.findings.jump.reset();
    EXPECT_FALSE(view.follow);
    EXPECT_EQ(view.first_visible_row, 500u);
    ASSERT_TRUE(view.table.state.highlight);
    EXPECT_EQ(view.table.state.highlight->row, 500u);

    // An open-details jump opens the detail of row 7.
    view.findings.jump = JumpToLine{JumpKind::OpenDetails, fed.store->read().at(7).id()};
    frame();
    view.findings.jump.reset();
    EXPECT_TRUE(view.detail.open);
    EXPECT_EQ(view.detail.row, 7u);

    // A line that is not stored leaves no target.
    view.findings.jump = JumpToLine{JumpKind::ScrollOnly, new_uuid()};
    // An id that is not in the store moves nothing, so row 500 stays on top.
    frame();
    EXPECT_EQ(view.first_visible_row, 500u);
}

TEST_F(LogViewTest, ClickedLineOpensItsDetails) {
    fed.add_numbered(5);
    frame();
    // A click on a line opens its details and uses up the clicked row.
    click("line 3");
    EXPECT_TRUE(view.detail.open);
    EXPECT_EQ(view.detail.row, 3u);
    EXPECT_FALSE(view.table.state.clicked_row);
}

TEST_F(LogViewTest, TimelineClickBringsTheFirstLineOfThatMinuteToTheTop) {
    // There are 240 rows, one per second: rows 0-179 fall in 10:00-10:02 and rows 180-239 in
    // 10:05. So following ends at row 239.
    FedStore store({test::make_search("line", "Lines", Rgba{255, 0, 0, 255})});
    store.add_numbered(180);     // 10:00:00 to 10:02:59, one a second
    store.add_numbered(60, 300); // 10:05:00 to 10:05:59
    view.attach(store.source());
    view.show_timeline = true;
    gui::PlotPlacement plot;
    // The callback opens the same window and id as the tab, so plot_placement reads the timeline's
    // pixel and axis bounds.
    extra = [&] {
        // The plot lives in the tab's window, under the tab's id.
        ImGui::Begin("tab");
        ImGui::PushID(static_cast<int>(view.number));
        plot = gui::plot_placement("Timeline");
        ImGui::PopID();
        ImGui::End();
    };
    frame();
    frame();
    ASSERT_TRUE(h.has_text("Lines")) << h.all_text();
    ASSERT_EQ(view.last_visible_row, 239u);
    ASSERT_TRUE(view.follow);
    constexpr double AT_10_00 = 1709632800; // 2024-03-05T10:00:00Z
    const auto click_at = [&](double x) {
        // An axis x maps to a pixel by its fraction of the axis span. The half pixel aims inside
        // the column, and 10 px above the bottom lands on the bars.
        const double fx = (x - plot.bounds.x0) / (plot.bounds.x1 - plot.bounds.x0);
        h.click(ImVec2(plot.min.x + static_cast<float>(fx) * (plot.max.x - plot.min.x) + 0.5f,
                       plot.max.y - 10.0f));
        settle();
    };

    // The bar of 10:01 leads to row 60, the first line of that minute.
    click_at(AT_10_00 + 65); // on the bar of 10:01
    EXPECT_FALSE(view.follow);
    EXPECT_EQ(view.first_visible_row, 60u);

    // A click between bars still picks its minute, 10:00, and so row 0.
    click_at(AT_10_00 + 30); // between bars, still in 10:00
    EXPECT_EQ(view.first_visible_row, 0u);

    // The left half of the 10:05 bar lies in 10:04, which holds no line.
    click_at(AT_10_00 + 5 * 60 - 10);
    // 10:04:50 falls in a minute with no lines, so the top stays at row 0.
    EXPECT_EQ(view.first_visible_row, 0u);
    view.follow = true;
    // The empty minute 10:03 also leaves follow on.
    click_at(AT_10_00 + 3 * 60 + 30);
    EXPECT_TRUE(view.follow) << "a minute without lines moves nothing";
    EXPECT_EQ(view.last_visible_row, 239u);

    // A drag pans the plot and jumps nowhere.
    click_at(AT_10_00 + 5 * 60 + 5);
    // 10:05:05 leads to row 180, the first line of 10:05.
    ASSERT_EQ(view.first_visible_row, 180u);
    const float y = plot.max.y - 10.0f;
    h.drag(ImVec2(plot.min.x + 100, y), ImVec2(plot.min.x + 300, y));
    settle();
    EXPECT_EQ(view.first_visible_row, 180u);
}

TEST_F(LogViewTest, OnCloseUnsubscribesAndRefusesForTheLastTab) {
    for (const std::int32_t open : {1, 2}) {
        auto tab = make_view();
        const std::uint64_t id = tab->subscription.id;
        ctx.open_log_views = open;
        // on_close returns true only when at least two log views are open, and in both cases it
        // unsubscribes.
        EXPECT_EQ(tab->on_close(ctx), open >= 2);
        EXPECT_FALSE(ctx.subscribers.contains(id));
    }
}

TEST_F(LogViewTest, DropsOneBusMessagePerFrame) {
    // Two messages wait on the bus. After one frame exactly one is left: poll finds it once and
    // then nothing.
    ctx.publish(AppMsg::NamespacesChanged{});
    ctx.publish(AppMsg::Exit{});
    frame();
    EXPECT_TRUE(view.subscription.poll());
    EXPECT_FALSE(view.subscription.poll());
}

} // namespace
} // namespace merovan
