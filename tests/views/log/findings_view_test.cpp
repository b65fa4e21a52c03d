// The findings windows in real ImGui frames over a real line store, line
// worker and search service: opening from a chip, the fields and their Enter
// rule, rename and recolour reaching chip and markers, a change of pattern,
// a bad pattern, removal, "Add to saved searches", the close box, "No data"
// and the jumps a findings table hands to the tab.
#include "tab_harness.h"
#include "views/saved_searches/saved_searches_view.h"

#include "components/log_data_table_draw.h"
#include "platform/logging/log.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace merovan {
namespace {

using gui::Key;
using gui::test::DrawnText;
using test::make_search;
using test::TabHarness;

constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};

bool contains(const std::vector<std::string>& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class FindingsTest : public ::testing::Test {
protected:
    // Lines "line 0" .. "line 199"; A matches lines 3 and 7, B line 5. The
    // tab follows, so its own table shows the last rows only.
    FindingsTest() : t({a, b}) {
        t.fed.add_numbered(200);
        t.frame();
        t.frame();
    }

    // Opens a search's window with its chip.
    void open(const SearchPtr& s, std::string_view chip) {
        t.click(chip);
        // The columns widen to their content in the frames that follow.
        t.frame();
        t.frame();
        ASSERT_TRUE(t.findings_window(*s)) << chip << "\n" << t.h.all_text();
    }
    std::vector<std::string> window_texts(const Search& s) const {
        return t.texts_in(t.findings_window(s));
    }
    // The window's runs, one per line.
    std::string window_text(const Search& s) const {
        std::string joined;
        for (const std::string& run : window_texts(s)) {
            joined += run + "\n";
        }
        return joined;
    }
    // The drawn run with `text` inside a search's window (the last one).
    const DrawnText* in_window(const Search& s, std::string_view text) const {
        const ImGuiWindow* w = t.findings_window(s);
        const DrawnText* found = nullptr;
        for (const DrawnText& run : t.h.texts()) {
            if (w != nullptr && run.text == text && w->Rect().Contains(run.center())) {
                found = &run;
            }
        }
        return found;
    }
    // The chip run of a search ("A: 2"), or null.
    const DrawnText* chip(std::string_view text) const { return t.h.find_text(text); }

    SearchPtr a = make_search("line [37]$", "A", RED);
    SearchPtr b = make_search("line 5$", "B", BLUE);
    TabHarness t;
    logging::LogCapture capture;
};

TEST_F(FindingsTest, ChipOpensTheWindowCentredWithTheSearchsLinesNumberedInItsList) {
    open(a, "A: 2");
    const ImGuiWindow* w = t.findings_window(*a);
    EXPECT_EQ(t.drawn_title(w), "A");
    EXPECT_FLOAT_EQ(w->Size.x, 900.0f);
    EXPECT_FLOAT_EQ(w->Size.y, 400.0f);
    // Centred on the tab's free space (the display less the window padding).
    EXPECT_NEAR(w->Pos.x + 450.0f, 640.0f, 10.0f);
    EXPECT_NEAR(w->Pos.y + 200.0f, 400.0f, 10.0f);

    const auto texts = window_texts(*a);
    const std::string text = window_text(*a);
    for (const char* expected : {"Name:  A\n", "Color:\n", "Search:  line [37]$\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    for (const char* expected :
         {"Line", "Actions", "Matches", "Content", "1", "2", "line 3", "line 7"}) {
        EXPECT_TRUE(contains(texts, expected)) << expected << " in\n" << text;
    }
    for (const char* hidden : {"Pod", "Container", "Timestamp", "3", "line 5"}) {
        EXPECT_FALSE(contains(texts, hidden)) << hidden;
    }
    // Row 1 of the window is line 3, row 2 line 7.
    const DrawnText* one = in_window(*a, "1");
    const DrawnText* line3 = in_window(*a, "line 3");
    ASSERT_TRUE(one && line3);
    EXPECT_NEAR(one->center().y, line3->center().y, 2.0f);
    EXPECT_TRUE(in_window(*a, "\u274C")) << "remove button";
    EXPECT_EQ(in_window(*a, "\u274C")->color, IM_COL32(255, 0, 0, 255));
    EXPECT_TRUE(in_window(*a, "\u2795")) << "add to saved searches";

    // Selecting the other chip opens that window and closes this one.
    open(b, "B: 1");
    EXPECT_FALSE(t.findings_window(*a));
    EXPECT_EQ(t.view->findings.selected_search, b->id);
}

TEST_F(FindingsTest, OpenWindowSettlesAndItsTableScrollsUpAndStaysThere) {
    // A search with more matches than the window shows.
    ASSERT_TRUE(t.fed.svc->search(std::nullopt, "many", "line 1", std::nullopt));
    t.pump();
    const SearchPtr many = t.searches().back();
    open(many, "many: 111");
    for (int i = 0; i < 5; ++i) {
        t.frame();
    }
    (void)t.h.take_repaint_request();
    t.frame();
    t.frame();
    EXPECT_FALSE(t.h.take_repaint_request()) << "an open findings window lets the program idle";
    EXPECT_TRUE(in_window(*many, "line 199")) << "its table follows its newest match";

    const DrawnText* row = in_window(*many, "line 190");
    ASSERT_TRUE(row);
    t.h.move_mouse(row->center());
    t.settle();
    t.h.scroll(3.0f);
    t.settle();
    EXPECT_FALSE(in_window(*many, "line 199")) << "the wheel scrolled the table up";
    // The first line drawn in the window after the scroll.
    std::string top;
    for (const std::string& run : window_texts(*many)) {
        if (run.starts_with("line ") && top.empty()) {
            top = run;
        }
    }
    ASSERT_FALSE(top.empty()) << window_text(*many);
    const float y = in_window(*many, top)->min.y;
    EXPECT_TRUE(t.view->follow) << "the wheel over a findings window leaves the tab's follow";

    // A new match does not pull it back, and nothing keeps frames coming.
    t.fed.add_lines({"2024-03-05T11:00:00.000000000Z line 1 again"});
    for (int i = 0; i < 5; ++i) {
        t.frame();
    }
    (void)t.h.take_repaint_request();
    t.frame();
    EXPECT_FALSE(t.h.take_repaint_request());
    ASSERT_TRUE(in_window(*many, top));
    EXPECT_FLOAT_EQ(in_window(*many, top)->min.y, y);
    EXPECT_FALSE(in_window(*many, "line 1 again"));
}

TEST_F(FindingsTest, TypedCaseInsensitiveSearchShowsItsPrefixInTheSearchField) {
    t.click("Search");
    t.h.type("Line 19");
    t.h.key(Key::Enter);
    t.settle();
    t.pump();
    const auto found = t.searches();
    ASSERT_EQ(found.size(), 3u);
    open(found[2], "Line 19: 11");
    EXPECT_NE(window_text(*found[2]).find("Search:  (?i)Line 19\n"), std::string::npos)
        << window_text(*found[2]);
}

TEST_F(FindingsTest, RenameWithEnterReachesTitleChipAndMarkersButNotTheSavedSearches) {
    open(a, "A: 2");
    const auto saved_before = t.ctx.config.borrow()->saved_searches.size();
    t.edit_field("Name:", "renamed");
    t.frame();
    EXPECT_EQ(a->name(), "renamed");
    ASSERT_TRUE(t.findings_window(*a)) << "the same window";
    EXPECT_EQ(t.drawn_title(t.findings_window(*a)), "renamed");
    EXPECT_TRUE(chip("renamed: 2")) << t.h.all_text();
    EXPECT_EQ(t.ctx.config.borrow()->saved_searches.size(), saved_before);

    // The marker of line 3 in the window names the search.
    const DrawnText* line3 = in_window(*a, "line 3");
    ASSERT_TRUE(line3);
    const DrawnText* marker = nullptr;
    for (const DrawnText& run : t.h.texts()) {
        if (run.text == "\u23FA" && std::abs(run.center().y - line3->center().y) < 2.0f) {
            marker = &run;
        }
    }
    ASSERT_TRUE(marker);
    t.h.move_mouse(marker->center());
    t.settle();
    EXPECT_TRUE(t.h.has_text("renamed")) << t.h.all_text();

    // Leaving the field without Enter renames nothing.
    t.click_at(t.field_after("Name:"));
    t.h.type("x");
    t.click("line 7");
    EXPECT_EQ(a->name(), "renamed");
}

TEST_F(FindingsTest, RecolourFromThePickerReachesChipAndMarkersAtOnce) {
    open(a, "A: 2");
    const DrawnText* label = t.last_starting("Color:");
    ASSERT_TRUE(label);
    const ImVec2 swatch(label->min.x + ImGui::CalcTextSize("Color:").x +
                            ImGui::GetStyle().ItemSpacing.x + 8.0f,
                        label->center().y);
    t.click_at(swatch);
    // The picker opens below the swatch; a click into its square picks a colour.
    t.click_at(ImVec2(swatch.x + 60.0f, swatch.y + 90.0f));
    t.frame();
    const Rgba picked = a->color();
    EXPECT_NE(picked, RED);
    EXPECT_EQ(t.view->findings.windows[a->id].color, picked);

    const DrawnText* line3 = in_window(*a, "line 3");
    ASSERT_TRUE(line3);
    bool marker_recoloured = false;
    for (const DrawnText& run : t.h.texts()) {
        if (run.text == "\u23FA" && std::abs(run.center().y - line3->center().y) < 2.0f) {
            marker_recoloured = run.color == to_im_color(picked);
        }
    }
    EXPECT_TRUE(marker_recoloured);
    bool chip_recoloured = false;
    for (const DrawnText& run : t.h.texts()) {
        if (run.text.starts_with("\u23FA") && run.color == to_im_color(picked)) {
            chip_recoloured = true;
        }
    }
    EXPECT_TRUE(chip_recoloured) << "the chip's marker";
}

TEST_F(FindingsTest, ChangeOfPatternKeepsIdNameAndColourAndMovesTheChipToTheEnd) {
    a->set_name("A");
    open(a, "A: 2");
    t.edit_field("Search:", "line [48]$");
    // The old search is gone at once; the new one arrives with the worker.
    EXPECT_TRUE(t.searches().size() == 1 && t.searches()[0] == b);
    EXPECT_FALSE(chip("A: 2"));
    t.pump();

    const auto found = t.searches();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], b);
    const SearchPtr& changed = found[1];
    EXPECT_EQ(changed->id, a->id);
    EXPECT_EQ(changed->name(), "A");
    EXPECT_EQ(changed->color(), RED);
    EXPECT_EQ(changed->icon(), SEARCH_ICON);
    EXPECT_EQ(query_pattern(changed->pattern), "line [48]$");
    const DrawnText* chip_a = chip("A: 2");
    const DrawnText* chip_b = chip("B: 1");
    ASSERT_TRUE(chip_a && chip_b) << t.h.all_text();
    EXPECT_GT(chip_a->min.x, chip_b->min.x) << "the chip moved to the end";

    // The same window serves the new search.
    ASSERT_TRUE(t.findings_window(*changed));
    EXPECT_TRUE(in_window(*changed, "line 4"));
    EXPECT_TRUE(in_window(*changed, "line 8"));
    EXPECT_FALSE(in_window(*changed, "line 3"));
    EXPECT_EQ(t.view->findings.windows[a->id].applied_query, "line [48]$");
}

TEST_F(FindingsTest, BadPatternKeepsTheOldSearchAndEnterAgainDoesNothing) {
    open(a, "A: 2");
    t.edit_field("Search:", "[");
    t.pump();
    EXPECT_TRUE(capture.has_prefix(logging::Level::Error, "Failed to add: missing ]"));
    const auto found = t.searches();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], a);
    EXPECT_NE(window_text(*a).find("Search:  [\n"), std::string::npos)
        << "the window keeps the bad text";

    const auto records = capture.records().size();
    t.click_at(t.field_after("Search:"));
    t.h.key(Key::Enter);
    t.settle();
    EXPECT_EQ(capture.records().size(), records);
    EXPECT_EQ(t.searches()[0], a);
}

TEST_F(FindingsTest, EnterOnAnUnchangedSearchFieldChangesNothing) {
    open(a, "A: 2");
    t.click_at(t.field_after("Search:"));
    t.h.key(Key::Enter);
    t.settle();
    t.pump();
    const auto found = t.searches();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], a) << "the same search object, not a new one";
}

TEST_F(FindingsTest, RemoveButtonRemovesTheSearchItsWindowAndItsChip) {
    open(a, "A: 2");
    t.click("\u274C");
    t.frame();
    EXPECT_EQ(t.searches(), std::vector<SearchPtr>{b});
    EXPECT_FALSE(t.findings_window(*a));
    EXPECT_FALSE(chip("A: 2"));
    EXPECT_TRUE(t.view->findings.windows.contains(a->id)) << "its state stays";

    // A new search of the same name has another id and its own, closed window.
    ASSERT_TRUE(t.fed.svc->search(std::nullopt, "A", "line [37]$", std::nullopt));
    t.pump();
    const SearchPtr again = t.searches().back();
    EXPECT_NE(again->id, a->id);
    EXPECT_FALSE(t.findings_window(*again));
    EXPECT_FALSE(t.view->findings.windows[again->id].open);
}

TEST_F(FindingsTest, AddToSavedSearchesTwiceGivesTwoEntriesWithTheirOwnIds) {
    open(a, "A: 2");
    const auto before = t.ctx.config.borrow()->saved_searches.size();
    t.click("\u2795");
    t.click("\u2795");
    const auto config = t.ctx.config.borrow();
    ASSERT_EQ(config->saved_searches.size(), before + 2);
    const SavedSearch& first = config->saved_searches[before];
    const SavedSearch& second = config->saved_searches[before + 1];
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.id, a->id);
    for (const SavedSearch* saved : {&first, &second}) {
        EXPECT_EQ(saved->name, "A");
        EXPECT_EQ(saved->query, a->pattern);
        EXPECT_EQ(saved->color, RED);
        EXPECT_EQ(saved->icon, SEARCH_ICON);
        EXPECT_FALSE(saved->default_);
        EXPECT_FALSE(saved->editing);
    }
    EXPECT_FALSE(t.view->findings.pending_saved_search);
    // Each click raised its notification (the frame draws and ages toasts;
    // this harness leaves them on the list).
    ASSERT_EQ(t.ctx.toasts.size(), 2u);
    for (const gui::ShownToast& shown : t.ctx.toasts.toasts()) {
        EXPECT_EQ(shown.toast.kind, gui::ToastKind::Info);
        EXPECT_EQ(shown.toast.caption, "Added to saved searches");
        EXPECT_DOUBLE_EQ(shown.toast.duration.count(), 3.5);
        EXPECT_TRUE(shown.toast.show_progress_bar);
    }
}

TEST_F(FindingsTest, CloseBoxLeavesNoChipSelectedAndTheChipReopensIt) {
    open(a, "A: 2");
    const ImGuiWindow* w = t.findings_window(*a);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font = ImGui::GetFontSize();
    const ImVec2 close(w->Pos.x + w->Size.x - style.FramePadding.x - font * 0.5f,
                       w->Pos.y + style.FramePadding.y + font * 0.5f);
    t.click_at(close);
    EXPECT_FALSE(t.findings_window(*a));
    EXPECT_FALSE(t.view->findings.windows[a->id].open);
    EXPECT_TRUE(t.view->findings.selected_search.is_nil());

    open(a, "A: 2");
    EXPECT_EQ(t.view->findings.selected_search, a->id);
}

TEST_F(FindingsTest, SearchWithoutMatchesShowsNoData) {
    ASSERT_TRUE(t.fed.svc->search(std::nullopt, "none", "nothing matches this", std::nullopt));
    t.pump();
    const SearchPtr none = t.searches().back();
    open(none, "none: 0");
    EXPECT_TRUE(in_window(*none, "No data")) << t.h.all_text();
    EXPECT_FALSE(in_window(*none, "Content"));
}

TEST_F(FindingsTest, FindingsTableJumpsScrollTheTabOrOpenDetails) {
    open(a, "A: 2");
    // "⤴" on line 3: the tab's own table brings row 3 into view, highlighted.
    const DrawnText* line3 = in_window(*a, "line 3");
    ASSERT_TRUE(line3);
    const DrawnText* show = nullptr;
    for (const DrawnText& run : t.h.texts()) {
        if (run.text == "\u2934" && std::abs(run.center().y - line3->center().y) < 2.0f) {
            show = &run;
        }
    }
    ASSERT_TRUE(show) << t.h.all_text();
    EXPECT_TRUE(t.view->follow);
    t.click_at(show->center());
    EXPECT_FALSE(t.view->follow);
    EXPECT_EQ(t.view->first_visible_row, 3u);
    ASSERT_TRUE(t.view->table.state.highlight);
    EXPECT_EQ(t.view->table.state.highlight->row, 3u);
    EXPECT_FALSE(t.view->detail.open);

    // A click on line 7's text opens "Log Details" on store row 7.
    const DrawnText* line7 = in_window(*a, "line 7");
    ASSERT_TRUE(line7);
    t.click_at(line7->center());
    EXPECT_TRUE(t.view->detail.open);
    EXPECT_EQ(t.view->detail.row, 7u);
    ASSERT_TRUE(t.view->detail.text);
    EXPECT_TRUE(t.view->detail.text->starts_with("line 7\nline 8\n"));
    EXPECT_TRUE(TabHarness::details_window(*t.view)) << t.h.all_text();
}

TEST_F(FindingsTest, RenameKeepsACharacterAboveTheBasicPlaneTypedAroundAndThroughTheEdit) {
    ASSERT_TRUE(t.fed.svc->search(std::nullopt, "\U0001F980 crabs", "line 1", std::nullopt));
    t.pump();
    const SearchPtr crabs = t.searches().back();
    t.view->findings.select(crabs->id);
    t.frame();
    t.frame();
    ASSERT_TRUE(t.findings_window(*crabs)) << t.h.all_text();
    WndState& state = t.view->findings.windows[crabs->id];
    EXPECT_EQ(state.name, "\U0001F980 crabs");

    t.click_at(t.field_after("Name:"));
    t.h.key(Key::End);
    t.h.type("!");
    t.settle();
    EXPECT_EQ(state.name, "\U0001F980 crabs!") << "the first keystroke keeps it";
    t.h.key(Key::Home);
    t.h.type("\U0001F419 ");
    t.h.key(Key::ArrowRight);
    t.h.type("+");
    t.settle();
    EXPECT_EQ(state.name, "\U0001F419 \U0001F980+ crabs!");
    EXPECT_EQ(crabs->name(), "\U0001F980 crabs") << "Enter applies it";
    t.h.key(Key::Enter);
    t.settle();
    EXPECT_EQ(crabs->name(), "\U0001F419 \U0001F980+ crabs!");
    ASSERT_TRUE(t.findings_window(*crabs)) << "the same window";
    // The title draws the characters without a glyph as the replacement.
    EXPECT_EQ(t.drawn_title(t.findings_window(*crabs)), "\uFFFD \uFFFD+ crabs!");

    // "➕" stores the name as it is.
    t.click("\u2795");
    EXPECT_EQ(t.ctx.config.borrow()->saved_searches.back().name, "\U0001F419 \U0001F980+ crabs!");
}

TEST_F(FindingsTest, TheTitleShowsTheWholeNameAndTheWindowKeepsItsIdThroughRenames) {
    a->set_name("a##b");
    t.frame();
    open(a, "a##b: 2");
    ImGuiWindow* w = t.findings_window(*a);
    ASSERT_TRUE(w);
    EXPECT_EQ(t.drawn_title(w), "a##b");
    const std::string id = "###" + t.view->findings.windows[a->id].id;
    EXPECT_EQ(w->ID, ImHashStr(id.c_str()));

    t.edit_field("Name:", "x###y");
    t.frame();
    EXPECT_EQ(a->name(), "x###y");
    EXPECT_EQ(t.findings_window(*a), w) << "the same window";
    EXPECT_EQ(t.drawn_title(w), "x###y");
    EXPECT_TRUE(chip("x###y: 2")) << t.h.all_text();
    EXPECT_TRUE(in_window(*a, "Name:  x###y")) << t.h.all_text();
}

// Picks in the colour picker of a findings window and in that of the
// "Saved searches" tab, at the same places in the picker's square, store the
// same bytes.
TEST_F(FindingsTest, PicksStoreTheSameBytesAsInTheSavedSearchesTab) {
    // A half-transparent colour: its bytes need rounding both ways.
    const Rgba start{150, 60, 20, 201};
    ASSERT_TRUE(t.fed.svc->search(std::nullopt, "half", "line 1", start));
    t.pump();
    const SearchPtr half = t.searches().back();
    SavedSearch saved;
    saved.id = new_uuid();
    saved.name = "half";
    saved.query = half->pattern;
    saved.color = start;
    saved.editing = true;
    t.ctx.config.borrow_mut()->saved_searches = {saved};
    SavedSearchesView tab;
    const auto draw_tab = [&] {
        gui::test::draw_filling_display("saved", [&] { tab.show(t.ctx); });
    };

    const ImVec2 places[] = {{13.3f, 17.1f},  {41.7f, 29.9f}, {77.2f, 63.4f},
                             {101.5f, 12.8f}, {33.3f, 99.1f}, {120.6f, 140.2f}};
    // Clicks the swatch, then the place in the picker's square that opens,
    // then `away` from the picker, which closes it.
    const auto pick = [&](ImVec2 swatch, ImVec2 place, ImVec2 away,
                          const std::function<void()>& draw) {
        t.h.click(swatch);
        t.h.settle(draw);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_FALSE(g.OpenPopupStack.empty()) << "the picker opened";
        const ImVec2 square = g.OpenPopupStack.back().Window->DC.CursorStartPos;
        t.h.click(ImVec2(square.x + place.x, square.y + place.y));
        t.h.settle(draw);
        t.h.click(away);
        t.h.settle(draw);
        ASSERT_TRUE(g.OpenPopupStack.empty());
    };

    std::vector<Rgba> in_findings;
    t.view->findings.select(half->id);
    t.frame();
    t.frame();
    for (const ImVec2 place : places) {
        t.view->findings.windows[half->id].color = start;
        half->set_color(start);
        t.frame();
        const DrawnText* label = t.last_starting("Color:");
        ASSERT_TRUE(label) << t.h.all_text();
        const ImRect title = t.findings_window(*half)->TitleBarRect();
        pick(ImVec2(label->min.x + ImGui::CalcTextSize("Color:").x +
                        ImGui::GetStyle().ItemSpacing.x + 8.0f,
                    label->center().y),
             place, ImVec2(title.Min.x + 200.0f, title.GetCenter().y), [&] { t.draw(); });
        in_findings.push_back(half->color());
    }

    std::vector<Rgba> in_tab;
    for (const ImVec2 place : places) {
        t.ctx.config.borrow_mut()->saved_searches[0].color = start;
        t.h.frames(2, draw_tab);
        const DrawnText* name = t.h.find_text("half");
        ASSERT_TRUE(name) << t.h.all_text();
        pick(ImVec2(name->min.x - ImGui::GetStyle().FramePadding.x -
                        ImGui::GetStyle().ItemSpacing.x - ImGui::GetFrameHeight() * 0.5f,
                    name->center().y),
             place, ImVec2(700.0f, 700.0f), draw_tab);
        in_tab.push_back(t.ctx.config.borrow()->saved_searches[0].color);
    }

    EXPECT_EQ(in_findings, in_tab);
    for (const Rgba picked : in_findings) {
        EXPECT_NE(picked, start) << "every click picked a colour";
        EXPECT_EQ(picked.a, start.a);
    }
}

} // namespace
} // namespace merovan
