// The log table in real ImGui frames over a real line store: scroll requests
// and the highlight, following, the visible range, markers and their tooltip,
// hidden columns and the click requests.
#include "components/log_data_table.h"
#include "tests/support/fed_store.h"

#include "platform/gui/testing/headless_frame.h"
#include "platform/logging/log.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>

namespace merovan {
namespace {

using namespace std::chrono_literals;
using gui::test::DrawnText;
using test::FedStore;

// Each test drives one LogDataTable through a headless ImGui frame: every frame takes a fresh
// snapshot of the fixture's FedStore and shows it as LogRows, with the optional `hidden` column
// set. Tests set fields of `table.state` (follow, scroll_to, scroll_to_end) before a frame and
// read back what the table wrote there (first and last visible row, highlight, clicked row, jump).
// The table's clock is bound to the fixture's `now`, so highlight timing moves only when a test
// advances it. Drawn texts, vertex colours, repaint requests and captured log output are the
// observable results.
constexpr ImU32 YELLOW = IM_COL32(255, 255, 0, 255);

// Fixture shared by every test here; MarkerTest derives from it to swap in a store whose lines
// carry search matches.
class LogTableTest : public ::testing::Test {
protected:
    LogTableTest() {
        // The highlight's two seconds are measured on this clock, so tests advance `now` instead
        // of sleeping.
        table.state.clock = [this] { return now; };
    }

    // The table over the whole store in a window filling the display.
    void draw() {
        gui::test::draw_filling_display("host", [&] {
            // The snapshot lives only for this draw; the next frame reads the store again and sees
            // lines added in between.
            const auto lines = fed.store->read();
            // With `hidden` null every column is drawn, as EmptyListDrawsTheHeaderOnly expects.
            table.show(LogRows{lines}, hidden);
        });
    }
    void frame() {
        h.frame([&] { draw(); });
    }
    // Draws a table made anew over the whole store, as a findings window
    // does in every frame; the last row it drew.
    std::size_t fresh_table_rows() {
        std::size_t last = 0;
        gui::test::draw_filling_display("host", [&] {
            // A new LogDataTable per call, so nothing carries over in the object itself;
            // TableMadeAnewEveryFrame expects scroll and following to survive anyway.
            LogDataTable fresh;
            {
                // The snapshot is dropped at the end of this inner block, before the table's state
                // is read.
                const auto lines = fed.store->read();
                fresh.show(LogRows{lines}, nullptr);
            }
            last = fresh.state.last_visible_row;
        });
        return last;
    }
    // `count` lines, not following, drawn once.
    void still(std::size_t count) {
        fed.add_numbered(count);
        // Without this the table follows, shows the end, and row 0 would not be at the top.
        table.state.follow = false;
        frame();
    }
    // A frame with a scroll request.
    void frame_with(ScrollRequest request) {
        // The request is not cleared by the table; tests reset it themselves when it should apply
        // once.
        table.state.scroll_to = request;
        frame();
    }
    // Frames until the columns have widened to their content.
    void layout() {
        // Two frames, so layout tests read header and cell positions after the columns have
        // widened.
        frame();
        frame();
    }
    void settle() {
        h.settle([&] { draw(); });
    }

    // The message texts drawn on a yellow background in the last frame.
    std::vector<std::string> yellow_texts() const {
        std::vector<std::string> found;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            // Filled rectangles are four vertices each.
            for (int v = 0; v + 3 < list->VtxBuffer.Size; ++v) {
                const ImDrawVert* quad = &list->VtxBuffer[v];
                // Vertices 0 and 2 are opposite corners of a quad, so both must be yellow and
                // together they give the row band's top and bottom.
                if (quad[0].col != YELLOW || quad[2].col != YELLOW) {
                    continue;
                }
                const float top = std::min(quad[0].pos.y, quad[2].pos.y);
                const float bottom = std::max(quad[0].pos.y, quad[2].pos.y);
                for (const DrawnText& t : h.texts()) {
                    const float y = t.center().y;
                    // Only "line N" message texts count, each once, so the "Line" number cell in
                    // the same band is ignored.
                    if (t.text.starts_with("line ") && top <= y && y <= bottom &&
                        std::find(found.begin(), found.end(), t.text) == found.end()) {
                        found.push_back(t.text);
                    }
                }
                // After a match the other three vertices of that quad are skipped; on a miss the
                // scan moves on by one vertex.
                v += 3;
            }
        }
        return found;
    }

    gui::test::HeadlessFrame h{ImVec2(800, 600)};
    FedStore fed;
    LogDataTable table;
    const LogColumnSet* hidden = nullptr;
    MonotonicTime now = MonotonicTime{} + 100s;
    // Collects the table's log output so tests can look for the "Scroll to row" debug message.
    logging::LogCapture capture;
};

TEST_F(LogTableTest, EmptyListDrawsTheHeaderOnly) {
    layout();
    for (const char* header :
         {"Line", "Actions", "Matches", "Timestamp", "Pod", "Container", "Content"}) {
        EXPECT_TRUE(h.has_text(header)) << header << "\n" << h.all_text();
    }
    EXPECT_FALSE(h.has_text("1"));
    // With no rows the first visible row is empty while the last stays 0.
    EXPECT_FALSE(table.state.first_visible_row);
    EXPECT_EQ(table.state.last_visible_row, 0u);
}

TEST_F(LogTableTest, DrawsOnlyTheRowsInViewAndReportsThem) {
    fed.add_numbered(1000);
    frame();
    ASSERT_EQ(table.state.first_visible_row, 0u);
    // A 600-point display holds more than 20 and fewer than 40 rows.
    EXPECT_GT(table.state.last_visible_row, 20u);
    EXPECT_LT(table.state.last_visible_row, 40u);
    EXPECT_TRUE(h.has_text("line 0"));
    EXPECT_FALSE(h.has_text("line 100"));
}

TEST_F(LogTableTest, AlwaysBringsTheRowToTheTopInTheSameFrame) {
    still(1000);
    frame_with({500, ScrollMode::Always});
    EXPECT_EQ(table.state.first_visible_row, 500u);
    EXPECT_TRUE(h.has_text("line 500"));
    EXPECT_FALSE(h.has_text("line 499"));
    EXPECT_FALSE(table.state.follow);
    // The message gives the target and the range shown before the scroll, which started at row 0.
    EXPECT_TRUE(capture.has_prefix(logging::Level::Debug, "Scroll to row: 500. Current range: 0-"));

    // The request stays set: the row stays at the top while the owner keeps it.
    frame();
    EXPECT_EQ(table.state.first_visible_row, 500u);
}

TEST_F(LogTableTest, IfHiddenInViewHighlightsForTwoSecondsWithoutScrolling) {
    still(100);
    const auto first = table.state.first_visible_row;
    // Row 5 is already on screen, so IfHidden only highlights it: no scroll and no debug message.
    frame_with({5, ScrollMode::IfHidden});
    // Cleared so later frames do not request again and restart the highlight.
    table.state.scroll_to.reset();
    EXPECT_EQ(table.state.first_visible_row, first);
    EXPECT_FALSE(capture.has_prefix(logging::Level::Debug, "Scroll to row: "));
    EXPECT_EQ(yellow_texts(), std::vector<std::string>{"line 5"});

    // At 1.9 s the row is still highlighted; at exactly 2 s the highlight ends and `highlight` is
    // cleared.
    now += 1900ms;
    frame();
    EXPECT_EQ(yellow_texts(), std::vector<std::string>{"line 5"});
    now += 100ms; // two seconds: the first row drawn ends it
    frame();
    EXPECT_TRUE(yellow_texts().empty());
    EXPECT_FALSE(table.state.highlight);
}

TEST_F(LogTableTest, IfHiddenOutsideTheRangeScrollsAndHighlights) {
    still(1000);
    frame_with({700, ScrollMode::IfHidden});
    EXPECT_EQ(table.state.first_visible_row, 700u);
    EXPECT_EQ(yellow_texts(), std::vector<std::string>{"line 700"});
}

TEST_F(LogTableTest, HighlightStaysOnTheRowIndexWhenALineIsInsertedAbove) {
    fed.add_numbered(50, 10);
    table.state.follow = false;
    frame();
    frame_with({5, ScrollMode::IfHidden});
    table.state.scroll_to.reset();
    EXPECT_EQ(yellow_texts(), std::vector<std::string>{"line 15"});

    fed.add_numbered(1, 0); // older than every stored line: goes to row 0
    now += 1s;
    frame();
    EXPECT_EQ(yellow_texts(), std::vector<std::string>{"line 14"});
}

TEST_F(LogTableTest, FollowShowsTheNewestLineInTheFrameItArrives) {
    fed.add_numbered(10);
    frame();
    for (std::size_t n : {100u, 101u, 500u, 2000u}) {
        const std::size_t stored = fed.store->read().size();
        // Adds just enough lines to reach `n`, including a jump of 1500 at once; row n - 1 must
        // show in that same frame.
        fed.add_numbered(n - stored, stored);
        frame();
        EXPECT_EQ(table.state.last_visible_row, n - 1);
        EXPECT_TRUE(h.has_text(fmt::format("line {}", n - 1))) << n;
    }
}

TEST_F(LogTableTest, ScrollToEndIsOneShotAndWaitsBehindARequest) {
    still(1000);
    table.state.scroll_to_end = true;
    // With both set, the request wins this frame and scroll_to_end stays pending.
    frame_with({3, ScrollMode::Always});
    EXPECT_EQ(table.state.first_visible_row, 3u);
    EXPECT_TRUE(table.state.scroll_to_end);

    table.state.scroll_to.reset();
    // Once the request is gone, the pending end is applied once and the flag cleared; following
    // stays off.
    frame();
    EXPECT_EQ(table.state.last_visible_row, 999u);
    EXPECT_FALSE(table.state.scroll_to_end);
    EXPECT_FALSE(table.state.follow);
}

TEST_F(LogTableTest, TableMadeAnewEveryFrameKeepsTheWheelsScrollAndSettles) {
    // As a findings window draws it: a new table in each frame, following.
    fed.add_numbered(1000);
    // The pointer over the table so the wheel event reaches it.
    h.move_mouse(ImVec2(400, 300));
    std::vector<std::size_t> last_rows;
    std::vector<bool> repaints;
    for (int f = 1; f <= 10; ++f) {
        if (f == 3) {
            h.scroll(5.0f); // up, taken in frame 3
        }
        h.frame([&] { last_rows.push_back(fresh_table_rows()); });
        // Records whether each frame asked for another one.
        repaints.push_back(h.take_repaint_request());
    }
    // Index 1 is the second frame: following a fresh table reaches row 999 by then.
    EXPECT_EQ(last_rows[1], 999u) << "following: the end from the second frame on";
    EXPECT_LT(last_rows[2], 999u) << "the wheel lets go of the end";
    for (int f = 3; f < 10; ++f) {
        EXPECT_EQ(last_rows[f], last_rows[2]) << "frame " << f + 1;
    }
    // From the fifth frame on the table must be idle; frame four may still ask once after the
    // wheel.
    for (int f = 4; f < 10; ++f) {
        EXPECT_FALSE(repaints[f]) << "frame " << f + 1 << " asked for another frame";
    }

    // New lines do not pull a table scrolled up back to the end.
    fed.add_numbered(10, 1000);
    h.frame([&] { last_rows.push_back(fresh_table_rows()); });
    EXPECT_EQ(last_rows.back(), last_rows[2]);
}

TEST_F(LogTableTest, TimestampAndSourceColumns) {
    fed.add_lines({"2023-03-01T10:41:59.750000000Z parsed", "no timestamp here"}, "api-7f9",
                  "sidecar");
    layout();
    // The parsed timestamp shows to milliseconds in UTC: .750000000 becomes .750.
    EXPECT_TRUE(h.has_text("2023-03-01 10:41:59.750 UTC")) << h.all_text();
    EXPECT_TRUE(h.has_text("api-7f9"));
    EXPECT_TRUE(h.has_text("sidecar"));
    EXPECT_TRUE(h.has_text("parsed"));
    EXPECT_TRUE(h.has_text("no timestamp here"));
    // Only the parsed line has a timestamp cell.
    int stamps = 0;
    for (const DrawnText& t : h.texts()) {
        stamps += t.text.ends_with(" UTC") ? 1 : 0;
    }
    EXPECT_EQ(stamps, 1);
}

TEST_F(LogTableTest, ANarrowTableSettlesWithNoRepaintPending) {
    // Every column shown with long names in 360 points: the columns cannot
    // reach the widths of their cells.
    h.set_display_size(ImVec2(360, 300));
    fed.add_lines({"2023-03-01T10:41:59.123456789Z GET /cart 200",
                   "2023-03-01T10:42:00.000000000Z GET /checkout 500"},
                  "storefront-web-7d9f8b6c5d-x2k4q-with-a-long-name",
                  "istio-proxy-sidecar-with-a-long-name");
    int quiet = -1;
    // `quiet` is the index of the first frame that asked for no other; it must come within five
    // frames and then stay quiet.
    for (int i = 0; i < 10 && quiet < 0; ++i) {
        frame();
        if (!h.take_repaint_request()) {
            quiet = i;
        }
    }
    ASSERT_GE(quiet, 0) << "the table asks for a frame in every frame";
    EXPECT_LE(quiet, 4);
    for (int i = 0; i < 5; ++i) {
        frame();
        EXPECT_FALSE(h.take_repaint_request()) << "frame " << i << " after it settled";
    }
    // What fits still widens to its content: the "Line" column shows "2".
    EXPECT_TRUE(h.has_text("2")) << h.all_text();
}

TEST_F(LogTableTest, HiddenColumnsLeaveLineAndContent) {
    fed.add_numbered(3);
    // All five columns that can be hidden; "Line" and "Content" are never in the set.
    const LogColumnSet all{LogColumn::Pod, LogColumn::Container, LogColumn::Matches,
                           LogColumn::Timestamp, LogColumn::Actions};
    hidden = &all;
    layout();
    for (const char* header : {"Actions", "Matches", "Timestamp", "Pod", "Container"}) {
        EXPECT_FALSE(h.has_text(header)) << header;
    }
    const DrawnText* line = h.find_text("Line");
    const DrawnText* content = h.find_text("Content");
    ASSERT_TRUE(line && content);
    // "Line" keeps its 30 points; "Content" starts right after it.
    EXPECT_NEAR(content->min.x - line->min.x, 30.0f, 12.0f);
    EXPECT_TRUE(h.has_text("line 2"));

    // Shown again, the columns come back in their order.
    hidden = nullptr;
    layout();
    float x = -1.0f;
    // Each header must start to the right of the one before it.
    for (const char* header :
         {"Line", "Actions", "Matches", "Timestamp", "Pod", "Container", "Content"}) {
        const DrawnText* t = h.find_text(header);
        ASSERT_TRUE(t) << header;
        EXPECT_GT(t->min.x, x) << header;
        x = t->min.x;
    }
}

TEST_F(LogTableTest, ClicksOnContentAndShowInLogBecomeRequests) {
    fed.add_numbered(5);
    layout();
    const DrawnText* content = h.find_text("line 3");
    ASSERT_TRUE(content);
    h.move_mouse(content->center());
    // Hovering needs settled frames plus one more before the cursor shape is read.
    settle();
    frame();
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    h.click(content->center());
    settle();
    // Clicking the message selects row 3 and asks to open that line's details by its id.
    EXPECT_EQ(table.state.clicked_row, 3u);
    const boost::uuids::uuid id = fed.store->read().at(3).id();
    EXPECT_EQ(table.state.jump, (JumpToLine{JumpKind::OpenDetails, id}));

    table.state.jump.reset();
    const DrawnText* actions = nullptr;
    for (const DrawnText& t : h.texts()) {
        // The Actions arrow of the same row, found by lying within the content text's vertical
        // span.
        if (t.text == "\u2934" && t.center().y > content->min.y && t.center().y < content->max.y) {
            actions = &t;
        }
    }
    ASSERT_TRUE(actions) << h.all_text();
    h.click(actions->center());
    settle();
    // The arrow asks only to scroll to the line, with the same id.
    EXPECT_EQ(table.state.jump, (JumpToLine{JumpKind::ScrollOnly, id}));
}

TEST_F(LogTableTest, LineColumnCountsPositionsInTheGivenList) {
    fed.add_numbered(10);
    std::vector<LogDataPtr> results;
    {
        const auto lines = fed.store->read();
        results = {lines.share(5), lines.share(9)};
    }
    h.frame([&] {
        gui::test::draw_filling_display("host", [&] { table.show(LogRows{results}, nullptr); });
    });
    const DrawnText* first = h.find_text("line 5");
    const DrawnText* one = h.find_text("1");
    const DrawnText* two = h.find_text("2");
    ASSERT_TRUE(first && one && two) << h.all_text();
    EXPECT_NEAR(one->center().y, first->center().y, 2.0f);
    EXPECT_FALSE(h.has_text("6"));
    EXPECT_EQ(table.state.last_visible_row, 1u);
}

// Markers of the searches that matched a line, and the no-match marker.
class MarkerTest : public LogTableTest {
protected:
    // Every search matches "line", so each numbered line matches all searches made here.
    SearchPtr make(const char* name, Rgba color) { return test::make_search("line", name, color); }

    // The marker runs drawn in the "Matches" column, left to right.
    std::vector<DrawnText> markers() const {
        std::vector<DrawnText> found;
        for (const DrawnText& t : h.texts()) {
            // Each marker run is drawn with the U+23FA glyph.
            if (t.text.find("\u23FA") != std::string::npos) {
                found.push_back(t);
            }
        }
        return found;
    }

    void hover(const DrawnText& marker) {
        h.move_mouse(marker.center());
        settle();
    }
};

TEST_F(MarkerTest, OverlappingMarkersAndTheirNamesUntilASearchIsReleased) {
    SearchPtr a = make("A", Rgba{255, 0, 0, 255});
    SearchPtr b = make("B", Rgba{0, 255, 0, 255});
    SearchPtr c = make("C", Rgba{0, 0, 255, 255});
    {
        // A store built with these searches replaces the fixture's; `fed` shares its store and
        // service, so they outlive `three`.
        FedStore three({a, b, c});
        three.add_numbered(1);
        fed.store = three.store;
        fed.svc = three.svc;
    }
    layout();
    auto drawn = markers();
    ASSERT_EQ(drawn.size(), 3u) << h.all_text();
    EXPECT_EQ(drawn[0].color, IM_COL32(255, 0, 0, 255));
    EXPECT_EQ(drawn[1].color, IM_COL32(0, 255, 0, 255));
    EXPECT_EQ(drawn[2].color, IM_COL32(0, 0, 255, 255));
    // Each further marker begins before the previous one ends.
    EXPECT_LT(drawn[1].min.x, drawn[0].max.x);
    EXPECT_LT(drawn[2].min.x, drawn[1].max.x);
    hover(drawn[1]);
    EXPECT_TRUE(h.has_text("A / B / C")) << h.all_text();

    // Removing B and dropping the last pointer releases it; the next frame draws only A's and C's
    // markers.
    fed.svc->write()->remove_search(*b);
    b.reset();
    frame();
    drawn = markers();
    ASSERT_EQ(drawn.size(), 2u);
    hover(drawn[0]);
    EXPECT_TRUE(h.has_text("A / C")) << h.all_text();
}

TEST_F(MarkerTest, LineWithOnlyReleasedSearchesShowsTheGreyNoMatchMarker) {
    {
        SearchPtr gone = make("gone", Rgba{255, 0, 0, 255});
        FedStore once({gone});
        once.add_numbered(1);
        fed.store = once.store;
        fed.svc = once.svc;
        // The line's only matching search is removed before the first frame, leaving no live
        // search behind its match.
        fed.svc->write()->remove_search(*gone);
    }
    layout();
    const auto drawn = markers();
    ASSERT_EQ(drawn.size(), 1u) << h.all_text();
    // The no-match marker is drawn in a translucent grey.
    EXPECT_EQ(drawn[0].color, IM_COL32(55, 56, 60, 60));
    hover(drawn[0]);
    EXPECT_TRUE(h.has_text("No match")) << h.all_text();
}

} // namespace
} // namespace merovan
