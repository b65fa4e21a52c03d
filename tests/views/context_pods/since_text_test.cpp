#include "views/pods/pod_list_view_since.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdint>
#include <string>

namespace merovan {
namespace {

struct Shown {
    std::int64_t seconds;
    const char* text;
};

TEST(SinceText, ShowsDaysHoursWithinTheDayAndMinutesWithinTheHour) {
    const Shown cases[] = {
        {60, "1m"},
        {1800, "30m"},
        {3600, "1h"},
        {5400, "1h 30m"},
        {86400, "1d"},
        {86460, "1d 1m"},
        {90060, "1d 1h 1m"},
        {183900, "2d 3h 5m"},
        {2678400, "31d"},
        {0, ""},
        {59, ""},
        {172800 + 59, "2d"},
    };
    for (const Shown& c : cases) {
        EXPECT_EQ(format_since(static_cast<double>(c.seconds)), c.text) << c.seconds;
    }
}

TEST(SinceText, CutsTheFractionOff) {
    EXPECT_EQ(format_since(119.9), "1m");
    EXPECT_EQ(format_since(3599.99), "59m");
}

struct Typed {
    const char* text;
    std::int32_t read;   // what the reader gives
    std::int64_t stored; // what the slider keeps of it
};

TEST(SinceText, ReadsTypedTextAndTheSliderHoldsIt) {
    const Typed cases[] = {
        {"1h 30m", 5400, 5400},
        {"90m", 5400, 5400},
        {"2d", 172800, 172800},
        {"45", 0, 60},    // no unit letter: nothing is read
        {"2 d", 0, 60},   // the space makes the days number invalid
        {"1h 2d", 0, 60}, // the greedy days part spans the whole text
        {"40d", 3456000, 2678400},
        {"1H", 0, 60}, // unit letters are lower-case only
        {"", 0, 60},
        {"2d 3h 5m", 183900, 183900},
        {"1d1h1m", 90060, 90060},
        {"31d", 2678400, 2678400},
        {" 2d", 0, 60}, // the match starts at the first character
        {"5m junk", 300, 300},
        {"2147483648m", 0, 60}, // beyond 32 bits: not a number
        // 49711 days overflow 32 bits: 49711 * 86400 - 2^32 = 63104, then the
        // grid rounds it to 63120.
        {"49711d", 63104, 63120},
        // a wrap into the negative range is raised to the minimum
        {"25000d", -2134967296, 60},
    };
    for (const Typed& c : cases) {
        const std::int32_t read = parse_since(c.text);
        EXPECT_EQ(read, c.read) << '"' << c.text << '"';
        EXPECT_EQ(snap_since(read), c.stored) << '"' << c.text << '"';
    }
}

TEST(SinceText, ShownTextReadsBackToTheSameValue) {
    for (std::int64_t s = SINCE_MIN; s <= SINCE_MAX; s += 7 * SINCE_STEP) {
        EXPECT_EQ(parse_since(format_since(static_cast<double>(s))), s) << s;
    }
}

TEST(SinceText, SnapHoldsTheRangeAndRoundsHalvesAwayFromZero) {
    EXPECT_EQ(snap_since(-5.0), 60);
    EXPECT_EQ(snap_since(1e12), 2678400);
    EXPECT_EQ(snap_since(89.0), 60);
    EXPECT_EQ(snap_since(90.0), 120); // exactly half a step rounds up
    EXPECT_EQ(snap_since(149.4), 120);
    EXPECT_EQ(snap_since(1799.6), 1800);
}

TEST(SinceText, PatternIsTheSharedOneAndCompiles) {
    EXPECT_TRUE(SINCE_REGEX->ok());
    EXPECT_EQ(SINCE_REGEX->pattern(), std::string{SinceRegex::PATTERN});
    EXPECT_EQ(SINCE_REGEX->NumberOfCapturingGroups(), 3);
    EXPECT_EQ(&*SINCE_REGEX, &*SINCE_REGEX); // compiled once
}

} // namespace
} // namespace merovan
