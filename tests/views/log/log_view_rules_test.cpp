// The log tab's and the log table's rules without a frame: the timestamp
// text, the scroll rules with the highlight, the movement keys, the search
// pattern text and the waiting time of an empty tab.
#include "components/log_data_table_format.h"
#include "components/log_table_state.h"
#include "views/log/log_view_rules.h"

#include "platform/logging/log.h"

#include <gtest/gtest.h>

#include <chrono>

namespace merovan {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Builds the instant from a civil date at midnight plus the time fields as durations, so a
// nanosecond count of a second or more carries into the seconds instead of being rejected.
UtcDateTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s, std::int64_t nanos) {
    const sys_days date{year{y} / month{mo} / day{d}};
    return UtcDateTime{date + hours{h} + minutes{mi} + seconds{s} + nanoseconds{nanos}};
}

// The fraction is cut to the shortest of 0, 3, 6 or 9 digits that holds the value exactly. For
// example, 123'456'000 ns is a whole number of microseconds but not of milliseconds, so it shows
// six digits. Zeros inside the chosen group stay, so 750 ms gives ".750".
TEST(TimestampText, FractionDigitsFollowThePrecision) {
    struct Case {
        std::int64_t nanos;
        const char* text;
    };
    const Case cases[] = {
        {0, "2023-03-01 10:42:00 UTC"},
        {750'000'000, "2023-03-01 10:42:00.750 UTC"},
        {1'000'000, "2023-03-01 10:42:00.001 UTC"},
        {123'456'000, "2023-03-01 10:42:00.123456 UTC"},
        {1'000, "2023-03-01 10:42:00.000001 UTC"},
        {123'456'789, "2023-03-01 10:42:00.123456789 UTC"},
        {1, "2023-03-01 10:42:00.000000001 UTC"},
        {999'999'999, "2023-03-01 10:42:00.999999999 UTC"},
    };
    for (const auto& c : cases) {
        // Streaming the nanosecond count names the failing case.
        EXPECT_EQ(format_timestamp(utc(2023, 3, 1, 10, 42, 0, c.nanos)), c.text) << c.nanos;
    }
}

TEST(TimestampText, PadsEveryFieldAndUsesTheUtcDay) {
    EXPECT_EQ(format_timestamp(utc(2024, 3, 5, 7, 8, 9, 120'000'000)),
              "2024-03-05 07:08:09.120 UTC");
    // A default-constructed UtcDateTime is the epoch, and a zero fraction shows no dot at all.
    EXPECT_EQ(format_timestamp(UtcDateTime{}), "1970-01-01 00:00:00 UTC");
    // Before the epoch the day still starts at midnight.
    EXPECT_EQ(format_timestamp(UtcDateTime{-1ns}), "1969-12-31 23:59:59.999999999 UTC");
    // The last second of a year stays on that year's date, and whole seconds still drop the
    // fraction.
    EXPECT_EQ(format_timestamp(utc(2023, 12, 31, 23, 59, 59, 0)), "2023-12-31 23:59:59 UTC");
}

class TableRules : public ::testing::Test {
protected:
    // t0 sits 1000 s after the clock's zero. The capture collects the log records written during
    // each test, for the scroll checks.
    MonotonicTime t0 = MonotonicTime{} + 1000s;
    LogTableState table;
    logging::LogCapture capture;

    // One show over rows [first, last] of a list of `count` rows.
    std::optional<std::size_t> show(std::size_t count, std::size_t first, std::size_t last,
                                    MonotonicTime now) {
        // begin_rows runs before any row is drawn and returns the row to scroll to, if any. The
        // rows noted afterwards become the range that the next begin_rows call judges requests
        // against.
        auto target = table.begin_rows(count, now);
        // The loop stops at count - 1, so a show over an empty list notes no row even when [0, 0]
        // is asked for.
        for (std::size_t i = first; i <= last && i < count; ++i) {
            table.note_row_drawn(i);
        }
        return target;
    }
    bool scroll_record_written() const {
        return capture.has_prefix(logging::Level::Debug, "Scroll to row: ");
    }
};

TEST_F(TableRules, NewTableFollowsWithoutRangeOrRequests) {
    EXPECT_TRUE(table.follow);
    EXPECT_FALSE(table.scroll_to_end);
    EXPECT_FALSE(table.first_visible_row);
    EXPECT_EQ(table.last_visible_row, 0u);
    EXPECT_FALSE(table.highlight);
}

TEST_F(TableRules, EmptyListLeavesNoRange) {
    // With no rows nothing is noted, so the range stays unset and no target is returned.
    EXPECT_FALSE(show(0, 0, 0, t0));
    EXPECT_FALSE(table.first_visible_row);
    EXPECT_EQ(table.last_visible_row, 0u);
}

// The first show sets the range to 10-40. Row 20 lies inside it, so the second show returns no
// target. It only switches follow off and sets the highlight, and it writes no scroll record.
TEST_F(TableRules, IfHiddenInsideTheRangeHighlightsWithoutScrolling) {
    show(100, 10, 40, t0);
    table.scroll_to = ScrollRequest{20, ScrollMode::IfHidden};
    EXPECT_FALSE(show(100, 10, 40, t0));
    EXPECT_FALSE(table.follow);
    ASSERT_TRUE(table.highlight);
    EXPECT_EQ(table.highlight->row, 20u);
    EXPECT_FALSE(scroll_record_written());
}

// Both ends of the drawn range count as visible, so 10 and 40 need no scroll while 9 and 41 do.
// Always scrolls even inside the range. Only IfHidden leaves a highlight, scrolled or not.
TEST_F(TableRules, RequestsScrollWhenOutsideTheRangeOrAlways) {
    struct Case {
        ScrollRequest request;
        bool scrolls;
    };
    const Case cases[] = {
        {{9, ScrollMode::IfHidden}, true},   {{10, ScrollMode::IfHidden}, false},
        {{40, ScrollMode::IfHidden}, false}, {{41, ScrollMode::IfHidden}, true},
        {{20, ScrollMode::Always}, true},    {{10, ScrollMode::Always}, true},
    };
    for (const auto& c : cases) {
        // A fresh state per case keeps the highlight and follow of one case out of the next.
        LogTableState t;
        // The first call carries no request. It only opens the show whose drawn rows make the
        // 10-40 range.
        t.begin_rows(100, t0);
        for (std::size_t i = 10; i <= 40; ++i) {
            t.note_row_drawn(i);
        }
        t.scroll_to = c.request;
        const auto target = t.begin_rows(100, t0);
        EXPECT_EQ(target.has_value(), c.scrolls) << c.request.row;
        if (c.scrolls) {
            EXPECT_EQ(*target, c.request.row);
        }
        EXPECT_FALSE(t.follow);
        EXPECT_EQ(t.highlight.has_value(), c.request.mode == ScrollMode::IfHidden);
    }
}

// The record names the range of the show before the scroll (10-40), not the rows drawn after it
// (20-50).
TEST_F(TableRules, AlwaysWritesTheScrollRecordWithThePreviousRange) {
    show(100, 10, 40, t0);
    table.scroll_to = ScrollRequest{20, ScrollMode::Always};
    EXPECT_EQ(show(100, 20, 50, t0), 20u);
    EXPECT_EQ(capture.count(logging::Level::Debug, "Scroll to row: 20. Current range: 10-40."), 1u);
}

// Before anything is drawn the range reads as 0-0. Row 0 therefore counts as visible, and an
// IfHidden request for it returns nothing.
TEST_F(TableRules, FirstShowScrollsOnlyToRowsBelowRowZero) {
    table.scroll_to = ScrollRequest{0, ScrollMode::IfHidden};
    EXPECT_FALSE(table.begin_rows(100, t0));

    // A separate state is used because the fixture's table has already taken a request above.
    LogTableState fresh;
    fresh.scroll_to = ScrollRequest{5, ScrollMode::IfHidden};
    EXPECT_EQ(fresh.begin_rows(100, t0), 5u);
    EXPECT_EQ(capture.count(logging::Level::Debug, "Scroll to row: 5. Current range: 0-0."), 1u);
}

// A pending scroll_to is served first and scroll_to_end stays set behind it. The request is
// cleared by hand before the next show.
TEST_F(TableRules, ScrollToEndIsOneShotAndWaitsBehindARequest) {
    table.scroll_to_end = true;
    table.scroll_to = ScrollRequest{3, ScrollMode::Always};
    EXPECT_EQ(show(1000, 3, 30, t0), 3u);
    EXPECT_TRUE(table.scroll_to_end);

    table.scroll_to.reset();
    // The end target is the row count itself (1000), one past the last index. Serving it clears
    // the flag, so the next show returns nothing.
    EXPECT_EQ(show(1000, 970, 999, t0), 1000u);
    EXPECT_FALSE(table.scroll_to_end);
    EXPECT_FALSE(show(1000, 970, 999, t0));
}

// The highlight starts at t0 and covers only row 5. At 1999 ms it is still on.
TEST_F(TableRules, HighlightLastsTwoWholeSecondsThenEndsAtTheFirstDrawnRow) {
    table.scroll_to = ScrollRequest{5, ScrollMode::IfHidden};
    table.begin_rows(100, t0);
    table.scroll_to.reset();
    EXPECT_TRUE(table.content_highlighted(5, t0 + 1999ms));
    EXPECT_FALSE(table.content_highlighted(6, t0 + 1999ms));
    ASSERT_TRUE(table.highlight);

    // At two seconds the first row drawn ends it: only that row can still be yellow.
    EXPECT_FALSE(table.content_highlighted(4, t0 + 2s));
    EXPECT_FALSE(table.highlight);
    EXPECT_FALSE(table.content_highlighted(5, t0 + 2s));
}

TEST_F(TableRules, HighlightedRowIsStillYellowWhenFirstDrawnAfterExpiry) {
    // The highlight is set directly, three seconds before the row is first asked about.
    table.highlight = RowHighlight{5, t0};
    // The expired highlight's own row, asked first, still answers true once, and that same call
    // clears the highlight.
    EXPECT_TRUE(table.content_highlighted(5, t0 + 3s));
    EXPECT_FALSE(table.highlight);
}

TEST_F(TableRules, ANewIfHiddenRequestReplacesTheHighlight) {
    table.highlight = RowHighlight{5, t0};
    table.scroll_to = ScrollRequest{7, ScrollMode::IfHidden};
    // The new request replaces both the row and the start time of the old highlight, taking the
    // time of this begin_rows call.
    table.begin_rows(100, t0 + 1s);
    ASSERT_TRUE(table.highlight);
    EXPECT_EQ(table.highlight->row, 7u);
    EXPECT_EQ(table.highlight->since, t0 + 1s);
}

TEST(TableFollow, TurningFollowOnAsksOnceForTheEnd) {
    LogTableState table;
    // A new table already follows, so turning follow on again requests no scroll.
    set_follow(table, true);
    EXPECT_FALSE(table.scroll_to_end);
    set_follow(table, false);
    EXPECT_FALSE(table.scroll_to_end);
    // Only a change from off to on sets scroll_to_end.
    set_follow(table, true);
    EXPECT_TRUE(table.follow);
    EXPECT_TRUE(table.scroll_to_end);
}

// The set lists hidden columns: a null pointer or an empty set hides none, and {Pod, Actions}
// hides exactly those two.
TEST(TableColumns, AbsentOrEmptySetShowsEveryColumn) {
    const LogColumnSet empty;
    const LogColumnSet some{LogColumn::Pod, LogColumn::Actions};
    for (auto c : {LogColumn::Pod, LogColumn::Container, LogColumn::Matches, LogColumn::Timestamp,
                   LogColumn::Actions}) {
        EXPECT_TRUE(is_column_visible(nullptr, c));
        EXPECT_TRUE(is_column_visible(&empty, c));
        EXPECT_EQ(is_column_visible(&some, c), c != LogColumn::Pod && c != LogColumn::Actions);
    }
}

// Page down targets the last drawn row. Page up moves back by the drawn span, clamped at 0: 50-70
// gives 50 - 20 = 30, and 10-40 gives 0. Arrows move the first drawn row by one. No target comes
// back when the key cannot move the view: the last row is already drawn, row 0 is first, the span
// is zero, or the store is empty. Of two keys, arrow up, declared after page down, wins when it
// applies; otherwise page down still does.
TEST(MovementKeys, TargetsFromTheDrawnRows) {
    struct Case {
        const char* name;
        MovementKeys keys;
        std::size_t first, last, rows;
        std::optional<std::size_t> target;
    };
    const Case cases[] = {
        {"page down", {.page_down = true}, 10, 40, 100, 40},
        {"page up below zero", {.page_up = true}, 10, 40, 100, 0},
        {"page up", {.page_up = true}, 50, 70, 100, 30},
        {"arrow down", {.arrow_down = true}, 10, 40, 100, 11},
        {"arrow up", {.arrow_up = true}, 10, 40, 100, 9},
        {"page down at the end", {.page_down = true}, 70, 99, 100, std::nullopt},
        {"arrow down at the end", {.arrow_down = true}, 70, 99, 100, std::nullopt},
        {"arrow up at the top", {.arrow_up = true}, 0, 30, 100, std::nullopt},
        {"page up with one row drawn", {.page_up = true}, 5, 5, 100, std::nullopt},
        {"empty store", {true, true, true, true}, 0, 0, 0, std::nullopt},
        {"later key wins", {.page_down = true, .arrow_up = true}, 10, 40, 100, 9},
        {"later key that does not apply", {.page_down = true, .arrow_up = true}, 0, 40, 100, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(movement_target(c.keys, c.first, c.last, c.rows), c.target) << c.name;
    }
}

// Case-insensitive mode only prefixes the inline flag, and regex mode passes the text unchanged.
TEST(SearchField, PatternTextPerMode) {
    EXPECT_EQ(search_pattern(SearchMode::CaseInsensitive, "error"), "(?i)error");
    EXPECT_EQ(search_pattern(SearchMode::Regex, "error"), "error");
    // Nothing is escaped in either mode.
    EXPECT_EQ(search_pattern(SearchMode::CaseInsensitive, "a.b["), "(?i)a.b[");
}

// The spinner holds through the whole tenth second: 10999 ms after creation still waits, and only
// at 11 s does the tab give up.
TEST(Waiting, SpinnerForTenWholeSecondsThenNoData) {
    const MonotonicTime created = MonotonicTime{} + 50s;
    EXPECT_TRUE(still_waiting_for_data(created, created));
    EXPECT_TRUE(still_waiting_for_data(created, created + 10s));
    EXPECT_TRUE(still_waiting_for_data(created, created + 10999ms));
    EXPECT_FALSE(still_waiting_for_data(created, created + 11s));
}

// The chip joins the search name and its match count with a colon and a space.
TEST(Chips, TextIsNameColonCount) {
    EXPECT_EQ(chip_text("error", 12), "error: 12");
}

} // namespace
} // namespace merovan
