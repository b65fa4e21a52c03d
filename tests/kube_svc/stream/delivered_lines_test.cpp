#include "kube_svc/stream/line_splitter.h"
#include "kube_svc/stream/repeat_filter.h"
#include "kube_svc/stream/stream_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace merovan {
namespace {

std::string at(int second, const std::string& text) {
    return "2024-05-01T10:00:0" + std::to_string(second) + ".000000000Z " + text;
}

// A line written after the node's clock stepped back an hour.
std::string hour_back(int second, const std::string& text) {
    return "2024-05-01T09:00:0" + std::to_string(second) + ".000000000Z " + text;
}

struct OverlapCase {
    const char* name;
    std::vector<std::vector<std::string>> openings; // the lines each opening brings
    std::vector<std::string> delivered;
};

class DeliveredLinesTest : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(DeliveredLinesTest, DeliversEachLineOnce) {
    DeliveredLines lines;
    std::vector<std::string> delivered;
    bool first = true;
    for (const auto& opening : GetParam().openings) {
        if (!first) {
            lines.reopen();
        }
        first = false;
        for (const auto& line : opening) {
            if (lines.admit(line)) {
                delivered.push_back(line);
            }
        }
    }
    EXPECT_EQ(delivered, GetParam().delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Openings, DeliveredLinesTest,
    ::testing::Values(
        OverlapCase{"RepeatedSecondsDropped",
                    {{at(1, "a"), at(2, "b"), at(3, "c")}, {at(2, "b"), at(3, "c"), at(4, "d")}},
                    {at(1, "a"), at(2, "b"), at(3, "c"), at(4, "d")}},
        OverlapCase{"NewLineAtTheLastStampKept",
                    {{at(1, "a"), at(3, "c")}, {at(3, "c"), at(3, "c2"), at(4, "d")}},
                    {at(1, "a"), at(3, "c"), at(3, "c2"), at(4, "d")}},
        OverlapCase{"IdenticalLinesAtOneStampCounted",
                    {{at(3, "x"), at(3, "x")}, {at(3, "x"), at(3, "x"), at(3, "x")}},
                    {at(3, "x"), at(3, "x"), at(3, "x")}},
        OverlapCase{"LinesWithoutStampNeverDropped",
                    {{at(1, "a"), "plain"}, {"plain", at(1, "a"), at(2, "b")}},
                    {at(1, "a"), "plain", "plain", at(2, "b")}},
        OverlapCase{"FirstOpeningDropsNothing",
                    {{at(2, "b"), at(1, "a"), at(2, "b")}},
                    {at(2, "b"), at(1, "a"), at(2, "b")}},
        OverlapCase{"OlderLinesAfterTheRepeatsKept",
                    {{at(2, "b")}, {at(2, "b"), at(3, "c"), at(1, "z")}},
                    {at(2, "b"), at(3, "c"), at(1, "z")}},
        OverlapCase{"NothingDeliveredBefore",
                    {{"plain"}, {at(1, "a"), at(1, "a")}},
                    {"plain", at(1, "a"), at(1, "a")}},
        OverlapCase{"SeveralReopens",
                    {{at(1, "a")}, {at(1, "a"), at(2, "b")}, {at(1, "a"), at(2, "b"), at(3, "c")}},
                    {at(1, "a"), at(2, "b"), at(3, "c")}},
        // A line older than the last delivered one that was never delivered
        // (stamps out of order in the log) is not lost.
        OverlapCase{"OlderUndeliveredLineKept",
                    {{at(1, "a"), at(3, "c")}, {at(1, "a"), at(3, "c"), at(2, "b")}},
                    {at(1, "a"), at(3, "c"), at(2, "b")}},
        OverlapCase{"OutOfOrderLinesRepeatedOnce",
                    {{at(1, "a"), at(3, "c"), at(2, "b")},
                     {at(1, "a"), at(3, "c"), at(2, "b"), at(4, "d")},
                     {at(3, "c"), at(2, "b"), at(4, "d"), at(2, "b2")}},
                    {at(1, "a"), at(3, "c"), at(2, "b"), at(4, "d"), at(2, "b2")}},
        OverlapCase{"RepeatAfterANewLineStillDropped",
                    {{at(1, "a"), at(2, "b")}, {at(1, "a"), at(1, "new"), at(2, "b")}},
                    {at(1, "a"), at(2, "b"), at(1, "new")}},
        OverlapCase{"SameStampOtherTextKept",
                    {{at(2, "b")}, {at(2, "other"), at(2, "b")}},
                    {at(2, "b"), at(2, "other")}},
        OverlapCase{
            "NotARepeatTwice", {{at(2, "b")}, {at(2, "b"), at(2, "b")}}, {at(2, "b"), at(2, "b")}},
        OverlapCase{"OtherStampFormsNeverDropped",
                    {{at(2, "b")}, {"2024-05-01T10:00:01Z old", at(1, "x").substr(0, 30)}},
                    {at(2, "b"), "2024-05-01T10:00:01Z old", at(1, "x").substr(0, 30)}},
        // The reopen right after the step back repeats the new lines and, its
        // 5 s reaching back by the new clock, the last ones before the step.
        OverlapCase{"ClockSteppedBackAnHour",
                    {{at(1, "a"), at(2, "b"), hour_back(1, "c"), hour_back(2, "d")},
                     {at(2, "b"), hour_back(1, "c"), hour_back(2, "d"), hour_back(2, "d2"),
                      hour_back(3, "e")},
                     {hour_back(2, "d"), hour_back(2, "d2"), hour_back(3, "e"), hour_back(4, "f")}},
                    {at(1, "a"), at(2, "b"), hour_back(1, "c"), hour_back(2, "d"),
                     hour_back(2, "d2"), hour_back(3, "e"), hour_back(4, "f")}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Lines of 181 bytes, cut by a splitter with a limit of 64 bytes into
// pieces of 64, 64 and 53.
const std::string LONG = at(2, std::string(150, 'x'));
// The same stamp and the same second piece, then 3 bytes.
const std::string LONG_OTHER = at(2, "y" + std::string(99, 'x'));
const std::string PLAIN_LONG(150, 'p'); // no stamp: 64, 64, 22

// The pieces a 64-byte splitter cuts `line` (and its line feed) into.
std::vector<std::string> pieces(const std::string& line) {
    LineSplitter splitter{16, 64};
    splitter.append(line + "\n");
    std::vector<std::string> out;
    while (auto piece = splitter.next_line()) {
        out.push_back(std::move(*piece));
    }
    return out;
}

// Joins the pieces of several lines.
std::vector<std::string> concat(const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

struct PieceCase {
    const char* name;
    std::vector<std::string> bodies; // the body of each opening
    std::vector<std::string> delivered;
};

class DeliveredPiecesTest : public ::testing::TestWithParam<PieceCase> {};

// Bodies read as the stream task reads them: through a splitter that cuts
// lines at 64 bytes, each piece admitted with its mark.
TEST_P(DeliveredPiecesTest, DeliversEachPieceOnce) {
    LineSplitter splitter{16, 64};
    DeliveredLines lines;
    std::vector<std::string> delivered;
    bool first = true;
    for (const auto& body : GetParam().bodies) {
        if (!first) {
            lines.reopen();
        }
        first = false;
        splitter.clear();
        splitter.append(body);
        while (auto line = splitter.next_line()) {
            if (lines.admit(*line, splitter.last_line_is_continuation())) {
                delivered.push_back(std::move(*line));
            }
        }
    }
    EXPECT_EQ(delivered, GetParam().delivered);
}

INSTANTIATE_TEST_SUITE_P(
    CutLines, DeliveredPiecesTest,
    ::testing::Values(PieceCase{"LongLineRepeated",
                                {at(1, "a") + "\n" + LONG + "\n", LONG + "\n" + at(3, "c") + "\n"},
                                concat({{at(1, "a")}, pieces(LONG), {at(3, "c")}})},
                      // The first opening ends in the line's third piece, which is dropped
                      // unfinished; the reopen brings the line whole.
                      PieceCase{"UnfinishedLineCompletedByTheReopen",
                                {at(1, "a") + "\n" + LONG, LONG + "\n"},
                                concat({{at(1, "a")}, pieces(LONG)})},
                      PieceCase{"PiecesWithoutStampNeverDropped",
                                {LONG + "\n" + PLAIN_LONG + "\n", LONG + "\n" + PLAIN_LONG + "\n"},
                                concat({pieces(LONG), pieces(PLAIN_LONG), pieces(PLAIN_LONG)})},
                      // The second pieces of the two lines are the same text at the same
                      // time: each piece is known by the pieces before it, so the pieces
                      // of the new line come in their order.
                      PieceCase{"LaterPiecesToldApartByTheFirst",
                                {LONG + "\n", LONG_OTHER + "\n" + LONG + "\n"},
                                concat({pieces(LONG), pieces(LONG_OTHER)})}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// "2024-05-01T10:00:00.000000000Z" plus `nanos`, as a stamp of a line.
std::string stamp_at(std::int64_t nanos) {
    char text[64];
    const std::int64_t s = nanos / 1'000'000'000;
    std::snprintf(text, sizeof text, "2024-05-01T%02lld:%02lld:%02lld.%09lldZ ",
                  static_cast<long long>(10 + s / 3600), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60), static_cast<long long>(nanos % 1'000'000'000));
    return text;
}

// A log as the server keeps it, read through openings as the stream task
// reads it: each opening brings, in log order, every line written so far
// whose stamp is at most 5 seconds before the moment of the reopen. Whatever
// the order of stamps and however many lines share a time or repeat one
// exactly, every line the server sent arrives once: never a loss, never a
// repeat.
TEST(DeliveredLines, EveryLineOnceOverRandomReopens) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng{seed};
        struct Written {
            std::int64_t nanos;
            std::string line;
        };
        std::vector<Written> log;
        std::int64_t clock = 0;
        const int n = 3000;
        for (int i = 0; i < n; ++i) {
            clock += static_cast<std::int64_t>(rng() % 40) * 1'000'000; // 0..39 ms
            std::int64_t t = clock;
            if (rng() % 8 == 0) {
                t -= static_cast<std::int64_t>(rng() % 2000) * 1'000'000; // out of order, up to 2 s
            }
            if (rng() % 16 == 0 && !log.empty()) {
                log.push_back(log.back()); // the same line twice (same time, same text)
                continue;
            }
            if (rng() % 6 == 0) {
                t = log.empty() ? t : log.back().nanos; // another line at the same time
            }
            t = std::max<std::int64_t>(t, 0);
            log.push_back({t, stamp_at(t) + "line " + std::to_string(rng() % 50)});
        }
        DeliveredLines filter;
        std::vector<std::string> delivered;
        std::vector<bool> sent(log.size(), false); // in at least one opening
        std::size_t written = 0;
        bool first = true;
        while (written < log.size()) {
            // The connection ends after some lines; the reopen comes a little
            // after the newest written line (clock time).
            const std::size_t end = std::min(log.size(), written + 1 + rng() % 400);
            std::int64_t newest = 0;
            for (std::size_t i = 0; i < end; ++i) {
                newest = std::max(newest, log[i].nanos);
            }
            const std::int64_t since =
                first
                    ? INT64_MIN
                    : newest + static_cast<std::int64_t>(rng() % 3) * 1'000'000'000 - 5'000'000'000;
            if (!first) {
                filter.reopen();
            }
            first = false;
            for (std::size_t i = 0; i < end; ++i) {
                if (log[i].nanos < since) {
                    continue; // the server sends only what is new enough
                }
                sent[i] = true;
                if (filter.admit(log[i].line)) {
                    delivered.push_back(log[i].line);
                }
            }
            written = end;
        }
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (sent[i]) {
                expected.push_back(log[i].line);
            }
        }
        std::sort(expected.begin(), expected.end());
        std::sort(delivered.begin(), delivered.end());
        ASSERT_EQ(delivered, expected) << "seed " << seed;
        EXPECT_LT(filter.remembered(), log.size()) << "only the last seconds are kept";
    }
}

struct BoundCase {
    const char* name;
    std::int64_t lines_per_second;
    std::int64_t seconds_after_step;
    std::size_t most_remembered; // after the step
};

class DeliveredLinesBoundTest : public ::testing::TestWithParam<BoundCase> {};

// A node whose clock steps back an hour while its container writes on, its
// lines delivered as fast as they are written: the filter remembers the lines
// of the last DELIVERED_FOR (at 1,000 lines/s: 15,001), never more than
// MAX_REMEMBERED (at 14,300 lines/s, a tab's highest intake), and a reopen at
// the end still drops exactly the repeats of its 5 s.
TEST_P(DeliveredLinesBoundTest, StaysBoundedAfterTheClockStepsBack) {
    const auto& param = GetParam();
    const std::int64_t step = 1'000'000'000 / param.lines_per_second; // between lines
    std::chrono::steady_clock::time_point now{};
    DeliveredLines filter{[&now] { return now; }};
    const std::int64_t before = 10 * param.lines_per_second; // lines before the step
    const std::int64_t total = before + param.seconds_after_step * param.lines_per_second;
    // The node's time of line i: 12:00 on, an hour earlier from line `before` on.
    const auto node_nanos = [&](std::int64_t i) {
        return 7200'000'000'000 + i * step - (i >= before ? 3600'000'000'000 : 0);
    };
    const auto line = [&](std::int64_t i) {
        return stamp_at(node_nanos(i)) + "line " + std::to_string(i);
    };
    std::size_t most = 0;
    for (std::int64_t i = 0; i < total; ++i) {
        now += std::chrono::nanoseconds{step};
        ASSERT_TRUE(filter.admit(line(i))) << i;
        if (i >= before) {
            most = std::max(most, filter.remembered());
        }
    }
    EXPECT_EQ(most, param.most_remembered);

    // The reopen, a second later, asks for the last 5 s by the node's clock.
    now += std::chrono::seconds{1};
    filter.reopen();
    const std::int64_t since = node_nanos(total - 1) + 1'000'000'000 - 5'000'000'000;
    std::int64_t repeats = 0;
    std::int64_t admitted = 0;
    for (std::int64_t i = before; i < total; ++i) {
        if (node_nanos(i) >= since) {
            ++repeats;
            admitted += filter.admit(line(i)) ? 1 : 0;
        }
    }
    EXPECT_GE(repeats, 4 * param.lines_per_second);
    EXPECT_EQ(admitted, 0);
    EXPECT_TRUE(filter.admit(line(total)));
    EXPECT_LE(filter.remembered(), param.most_remembered);
}

INSTANTIATE_TEST_SUITE_P(Rates, DeliveredLinesBoundTest,
                         ::testing::Values(BoundCase{"ThousandPerSecond", 1000, 60, 15'001},
                                           BoundCase{"HighestIntake", 14'300, 20, 200'000}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LogOptions, LiveAndPreviousQueries) {
    const auto live = log_options("app", false, 1800);
    EXPECT_EQ(live.container, "app");
    EXPECT_TRUE(live.follow);
    EXPECT_FALSE(live.previous);
    EXPECT_EQ(live.since_seconds, 1800);
    EXPECT_FALSE(live.tail_lines);
    EXPECT_TRUE(live.timestamps);

    const auto previous = log_options("app", true, 1800);
    EXPECT_TRUE(previous.follow);
    EXPECT_TRUE(previous.previous);
    EXPECT_FALSE(previous.since_seconds);
    EXPECT_EQ(previous.tail_lines, 50000);
    EXPECT_TRUE(previous.timestamps);
}

} // namespace
} // namespace merovan
