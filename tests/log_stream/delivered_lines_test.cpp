#include "kube_svc/stream/stream_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace merovan {
namespace {

std::string at(int second, const std::string& text) {
    return "2024-05-01T10:00:0" + std::to_string(second) + ".000000000Z " + text;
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
                    {at(2, "b"), "2024-05-01T10:00:01Z old", at(1, "x").substr(0, 30)}}),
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
