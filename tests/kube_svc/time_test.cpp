/*
 * Tests the UTC time helpers: turning whole seconds since 1970 into a UtcDateTime, refusing second
 * counts whose nanoseconds would overflow int64, cutting a time down to its minute, and giving
 * that minute's start in seconds. The utc helper builds each expected value from calendar fields.
 */
#include "util/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace merovan {
namespace {

using namespace std::chrono;

UtcDateTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s, std::int64_t ns = 0) {
    // ns defaults to zero, so whole-second expectations carry no fraction.
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
           nanoseconds{ns};
}

TEST(Time, SecondsBecomeADateTimeWithZeroFraction) {
    EXPECT_EQ(datetime_from_timestamp(0), utc(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(datetime_from_timestamp(90), utc(1970, 1, 1, 0, 1, 30));
    EXPECT_EQ(datetime_from_timestamp(-1), utc(1969, 12, 31, 23, 59, 59));
    // 1714560119 s is 19844 days (1714521600 s) plus 38519 s, which is 10:41:59.
    EXPECT_EQ(datetime_from_timestamp(1714560119), utc(2024, 5, 1, 10, 41, 59));
}

TEST(Time, SecondsOutsideTheRangeGiveNothing) {
    // MAX_S is the largest whole-second count whose nanoseconds still fit in int64; one second
    // more overflows, and the same bound holds below zero.
    constexpr std::int64_t MAX_S = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
    EXPECT_TRUE(datetime_from_timestamp(MAX_S).has_value());
    EXPECT_FALSE(datetime_from_timestamp(MAX_S + 1).has_value());
    EXPECT_TRUE(datetime_from_timestamp(-MAX_S).has_value());
    EXPECT_FALSE(datetime_from_timestamp(-MAX_S - 1).has_value());
    EXPECT_FALSE(datetime_from_timestamp(std::numeric_limits<std::int64_t>::max()).has_value());
}

TEST(Time, WithoutSecondsKeepsDateHourAndMinute) {
    struct Case {
        UtcDateTime in;
        UtcDateTime out;
    };
    const Case cases[] = {
        {utc(2024, 5, 1, 10, 41, 59, 750'000'000), utc(2024, 5, 1, 10, 41, 0)},
        {utc(2024, 5, 1, 10, 41, 0), utc(2024, 5, 1, 10, 41, 0)},
        {utc(2024, 12, 31, 23, 59, 59, 999'999'999), utc(2024, 12, 31, 23, 59, 0)},
        // Before 1970 the minute still starts earlier, not later.
        {utc(1969, 12, 31, 23, 59, 30), utc(1969, 12, 31, 23, 59, 0)},
        {utc(1900, 3, 1, 0, 0, 0, 1), utc(1900, 3, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timestamp_without_seconds(c.in), c.out);
    }
    // The first minute the type holds does not start inside it.
    EXPECT_EQ(timestamp_without_seconds(UtcDateTime::min()), UtcDateTime::min());
}

TEST(Time, MinuteKeyIsTheMinutesStartInSeconds) {
    EXPECT_EQ(minute_key(utc(1970, 1, 1, 0, 1, 30)), 60);
    EXPECT_EQ(minute_key(utc(1970, 1, 1, 0, 0, 59, 999'999'999)), 0);
    // -1 s lies in the minute that starts at -60, so the key rounds toward earlier times, not
    // toward zero.
    EXPECT_EQ(minute_key(utc(1969, 12, 31, 23, 59, 59)), -60);
    const auto t = utc(2024, 5, 1, 10, 41, 59, 750'000'000);
    EXPECT_EQ(minute_key(t),
              duration_cast<seconds>(timestamp_without_seconds(t).time_since_epoch()).count());
    // The raw nanosecond count gives the same key as the time itself.
    EXPECT_EQ(minute_key_of_nanos(t.time_since_epoch().count()), minute_key(t));
}

} // namespace
} // namespace merovan
