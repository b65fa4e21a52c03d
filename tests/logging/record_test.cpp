/*
 * Pins the exact text format_record produces: a dimmed UTC timestamp truncated to microseconds, a
 * five-character coloured level, the thread number as ThreadId(NN), the dimmed target and colon,
 * then the message and a newline. thread_number gives the main thread 1 and other threads later
 * numbers.
 */
#include "platform/logging/record.h"

#include <gtest/gtest.h>

#include <thread>

namespace merovan::logging {
namespace {

using namespace std::chrono;

// 2024-05-01T09:30:00.123456789Z
const system_clock::time_point TIME =
    sys_days{year{2024} / May / 1} + 9h + 30min + nanoseconds{123456789};

TEST(Record, HasTheExactLayout) {
    EXPECT_EQ(format_record(TIME, Level::Info, 1, "merovan::kube_svc", "Starting log stream"),
              "\x1b[2m2024-05-01T09:30:00.123456Z\x1b[0m \x1b[32m INFO\x1b[0m ThreadId(01) "
              "\x1b[2mmerovan::kube_svc\x1b[0m\x1b[2m:\x1b[0m Starting log stream\n");
}

TEST(Record, LevelsAreFiveCharactersInTheirColours) {
    const struct {
        Level level;
        const char* styled;
    } cases[] = {
        {Level::Error, "\x1b[31mERROR\x1b[0m"}, {Level::Warn, "\x1b[33m WARN\x1b[0m"},
        {Level::Info, "\x1b[32m INFO\x1b[0m"},  {Level::Debug, "\x1b[34mDEBUG\x1b[0m"},
        {Level::Trace, "\x1b[35mTRACE\x1b[0m"},
    };
    for (const auto& c : cases) {
        const auto line = format_record(TIME, c.level, 12, "merovan", "m");
        // Offset 36 skips the 4-byte dim escape, the 27-character timestamp, the 4-byte reset and
        // a space. The 14 bytes that follow are the colour escape, the five-character level and
        // the reset.
        EXPECT_EQ(line.substr(36, 14), c.styled);
        EXPECT_NE(line.find(" ThreadId(12) "), std::string::npos);
    }
}

TEST(Record, TruncatesToMicrosecondsAndPadsWholeSeconds) {
    const auto whole = sys_days{year{1999} / December / 31} + 23h + 59min + 59s;
    // 999999999 ns is cut, not rounded, to .999999, so the second never rolls over, and a whole
    // second prints six zeros. The substring from 4 skips the dim escape.
    EXPECT_EQ(format_record(whole + nanoseconds{999999999}, Level::Error, 3, "merovan", "x")
                  .substr(4, 27),
              "1999-12-31T23:59:59.999999Z");
    EXPECT_EQ(format_record(whole, Level::Error, 3, "merovan", "x").substr(4, 27),
              "1999-12-31T23:59:59.000000Z");
}

TEST(Record, MainThreadIsOneOthersCountOnInOrderOfFirstUse) {
    EXPECT_EQ(thread_number(), 1U); // GoogleTest runs tests on the main thread
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::thread([&] { first = thread_number(); }).join();
    std::thread([&] { second = thread_number(); }).join();
    // Each new thread takes a number on its first call, so the later thread gets a larger one. The
    // exact values depend on threads that asked earlier in the process.
    EXPECT_GE(first, 2U);
    EXPECT_GT(second, first);
    EXPECT_EQ(thread_number(), 1U);
}

} // namespace
} // namespace merovan::logging
