#include "kube_svc/stream/stream_task.h"

#include <gtest/gtest.h>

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
        OverlapCase{"OtherStampFormsNeverDropped",
                    {{at(2, "b")}, {"2024-05-01T10:00:01Z old", at(1, "x").substr(0, 30)}},
                    {at(2, "b"), "2024-05-01T10:00:01Z old", at(1, "x").substr(0, 30)}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LeadingTimestamp, OnlyTheFixedFormFollowedByASpace) {
    EXPECT_EQ(leading_timestamp("2024-05-01T10:41:59.750000000Z GET /"),
              "2024-05-01T10:41:59.750000000Z");
    EXPECT_EQ(leading_timestamp("2024-05-01T10:41:59.750000000Z "),
              "2024-05-01T10:41:59.750000000Z");
    EXPECT_FALSE(leading_timestamp("2024-05-01T10:41:59.750000000Z"));
    EXPECT_FALSE(leading_timestamp("2024-05-01T10:41:59.75000000Z x"));
    EXPECT_FALSE(leading_timestamp("2024-05-01 10:41:59.750000000Z x"));
    EXPECT_FALSE(leading_timestamp("2024-05-0aT10:41:59.750000000Z x"));
    EXPECT_FALSE(leading_timestamp(" 2024-05-01T10:41:59.750000000Z x"));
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
