// The timeline's rules without a frame: plot x to whole seconds and to a UTC
// time (truncation, saturation, not-a-number), the hover and pointer texts,
// and the first stored line of a clicked minute.
#include "tests/support/fed_store.h"
#include "views/log/timeline_view_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace merovan {
namespace {

using namespace std::chrono;

constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();

// 2024-03-05T10:41:00Z as seconds since the epoch.
const double AT_10_41 = static_cast<double>(
    duration_cast<seconds>(
        (sys_days{year{2024} / 3 / 5} + hours{10} + minutes{41}).time_since_epoch())
        .count());

TEST(TimelineRules, PlotXAsWholeSecondsTruncatesSaturatesAndTakesNanAsZero) {
    struct Case {
        double x;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {95.9, 95},
        {-0.5, 0},
        {-95.9, -95},
        {0.0, 0},
        {std::nan(""), 0},
        {1e300, I64_MAX},
        {std::numeric_limits<double>::infinity(), I64_MAX},
        {9223372036854775808.0, I64_MAX}, // 2^63
        {-9223372036854775808.0, I64_MIN},
        {-1e300, I64_MIN},
        {-std::numeric_limits<double>::infinity(), I64_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seconds_from_plot_x(c.x), c.seconds) << c.x;
    }
}

TEST(TimelineRules, ClickTimesAreWholeUtcSecondsOrNothingOutOfRange) {
    EXPECT_EQ(datetime_from_plot_x(95.9), UtcDateTime{95s});
    EXPECT_EQ(datetime_from_plot_x(-0.5), UtcDateTime{0s});
    EXPECT_EQ(datetime_from_plot_x(std::nan("")), UtcDateTime{0s});
    // The seconds exist, the instant does not (beyond the year 2262).
    EXPECT_FALSE(datetime_from_plot_x(1e300).has_value());
    EXPECT_FALSE(datetime_from_plot_x(-1e12).has_value());
    EXPECT_TRUE(datetime_from_plot_x(9e9).has_value());
}

TEST(TimelineRules, HoverTextNamesTheCountAndTheMinute) {
    EXPECT_EQ(timeline_hover_text("Errors", 3, AT_10_41), "Errors: 3 (10:41 UTC)");
    EXPECT_EQ(timeline_hover_text("Errors", 0, AT_10_41 + 60), "Errors: 0 (10:42 UTC)");
    EXPECT_EQ(timeline_hover_text("x", 2.5, 0), "x: 2.5 (00:00 UTC)");
    EXPECT_EQ(timeline_hover_text("x", 1234567, 0), "x: 1234567 (00:00 UTC)");
    // Before the epoch the day still starts at midnight.
    EXPECT_EQ(timeline_hover_text("x", 1, -60), "x: 1 (23:59 UTC)");
    EXPECT_EQ(timeline_hover_text("x", 1, 1e300), "");
}

TEST(TimelineRules, PointerLabelIsTheTimeInWholeSeconds) {
    EXPECT_EQ(timeline_pointer_label(AT_10_41 + 37.8), "10:41:37 UTC");
    EXPECT_EQ(timeline_pointer_label(-0.5), "00:00:00 UTC");
    EXPECT_EQ(timeline_pointer_label(-1.5), "23:59:59 UTC");
    EXPECT_EQ(timeline_pointer_label(std::nan("")), "00:00:00 UTC");
    EXPECT_EQ(timeline_pointer_label(-1e300), "");
}

TEST(TimelineRules, FirstRowInMinuteScansInStoreOrderAndSkipsLinesWithoutTime) {
    test::FedStore fed;
    fed.add_lines({"2024-03-05T10:40:59.000000000Z before", "not a timestamp at all",
                   "2024-03-05T10:41:00.000000000Z first",
                   "2024-03-05T10:41:59.999999999Z last of the minute",
                   "2024-03-05T10:43:00.000000000Z later"});
    const auto lines = fed.store->read();
    const auto row_of = [&](double x) {
        return first_row_in_minute(lines, *datetime_from_plot_x(x));
    };
    ASSERT_TRUE(row_of(AT_10_41 + 37.8));
    EXPECT_EQ(lines.at(*row_of(AT_10_41 + 37.8)).data(), "first");
    EXPECT_EQ(lines.at(*row_of(AT_10_41 - 1)).data(), "before");
    EXPECT_EQ(lines.at(*row_of(AT_10_41 + 120)).data(), "later");
    EXPECT_FALSE(row_of(AT_10_41 + 60)) << "10:42 holds no line";
    EXPECT_FALSE(row_of(0));

    // Far into a large store the first line of the minute is found.
    test::FedStore big;
    big.add_numbered(10'000); // one a second from 10:00:00
    const auto many = big.store->read();
    const double at_12_00 = AT_10_41 + 79 * 60; // 12:00
    const auto row = first_row_in_minute(many, *datetime_from_plot_x(at_12_00 + 30));
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, 7200u);
    EXPECT_EQ(many.at(*row).data(), "line 7200");
}

} // namespace
} // namespace merovan
