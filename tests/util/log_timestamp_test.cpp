// The one reading of a log line's timestamp, and its two users: the line
// pattern (which decides the time a line is stored under) and the stream's
// repeat filter (which drops a repeated line only when it has a time). Every
// case goes through all of them, so they cannot disagree.

#include "kube_svc/store/log_line_pattern.h"
#include "kube_svc/stream/repeat_filter.h"
#include "tests/support/fed_store.h"
#include "util/log_timestamp.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace merovan {
namespace {

using namespace std::chrono;
using test::nanos_of;

std::optional<std::int64_t> nanos(const std::optional<UtcDateTime>& t) {
    if (!t) {
        return std::nullopt;
    }
    return t->time_since_epoch().count();
}

struct StampCase {
    const char* name;
    std::string text;
    std::optional<std::int64_t> nanos; // nothing: does not read
};

const StampCase stamp_cases[] = {
    // Stamps that read.
    {"plain", "2024-05-01T10:41:59.750000000Z", nanos_of(2024, 5, 1, 10, 41, 59, 750'000'000)},
    {"epoch", "1970-01-01T00:00:00.000000000Z", 0},
    {"nanoseconds", "1970-01-01T00:00:01.000000002Z", 1'000'000'002},
    {"last nanosecond of a day", "2024-05-01T23:59:59.999999999Z",
     nanos_of(2024, 5, 1, 23, 59, 59, 999'999'999)},
    {"leap day", "2024-02-29T00:00:00.000000000Z", nanos_of(2024, 2, 29, 0, 0, 0, 0)},
    {"leap day of a 400th year", "2000-02-29T12:00:00.000000000Z",
     nanos_of(2000, 2, 29, 12, 0, 0, 0)},
    {"december 31", "2023-12-31T00:00:00.000000000Z", nanos_of(2023, 12, 31, 0, 0, 0, 0)},
    {"before 1970", "1969-12-31T23:59:59.500000000Z",
     nanos_of(1969, 12, 31, 23, 59, 59, 500'000'000)},
    {"last instant the key holds", "2262-04-11T23:47:16.854775807Z",
     std::numeric_limits<std::int64_t>::max()},
    {"first minute the key holds", "1677-09-21T00:13:00.000000000Z",
     nanos_of(1677, 9, 21, 0, 13, 0, 0)},
    // Every field out of range.
    {"month 00", "2024-00-01T00:00:00.000000000Z", std::nullopt},
    {"month 13", "2024-13-01T00:00:00.000000000Z", std::nullopt},
    {"day 00", "2024-05-00T00:00:00.000000000Z", std::nullopt},
    {"day 32", "2024-01-32T00:00:00.000000000Z", std::nullopt},
    {"april 31", "2024-04-31T00:00:00.000000000Z", std::nullopt},
    {"february 30", "2024-02-30T10:41:59.750000000Z", std::nullopt},
    {"february 29 of 2023", "2023-02-29T00:00:00.000000000Z", std::nullopt},
    {"february 29 of 1900", "1900-02-29T00:00:00.000000000Z", std::nullopt},
    {"hour 24", "2024-05-01T24:00:00.000000000Z", std::nullopt},
    {"minute 60", "2024-05-01T10:60:00.000000000Z", std::nullopt},
    {"second 60 (a leap second)", "2016-12-31T23:59:60.000000000Z", std::nullopt},
    {"second 61", "2024-05-01T10:41:61.000000000Z", std::nullopt},
    {"after the key's range", "2262-04-11T23:47:16.854775808Z", std::nullopt},
    {"before the key's first minute", "1677-09-21T00:12:59.999999999Z", std::nullopt},
    {"year 1500", "1500-05-01T10:00:00.000000000Z", std::nullopt},
    {"year 0000", "0000-01-01T00:00:00.000000000Z", std::nullopt},
    {"year 9999", "9999-12-31T23:59:59.999999999Z", std::nullopt},
    // Fractions of another length.
    {"no fraction", "2024-05-01T10:41:59Z", std::nullopt},
    {"two fraction digits", "2024-05-01T10:41:59.75Z", std::nullopt},
    {"six fraction digits", "2024-05-01T10:41:59.750000Z", std::nullopt},
    {"eight fraction digits", "2024-05-01T10:41:59.75000000Z", std::nullopt},
    {"ten fraction digits", "2024-05-01T10:41:59.7500000000Z", std::nullopt},
    // No "Z", offsets (the pattern takes only "Z"), lower case.
    {"missing Z", "2024-05-01T10:41:59.750000000", std::nullopt},
    {"space for Z", "2024-05-01T10:41:59.750000000 ", std::nullopt},
    {"offset +00:00", "2024-05-01T10:41:59.750000000+00:00", std::nullopt},
    {"offset -07:00", "2024-05-01T10:41:59.750000000-07:00", std::nullopt},
    {"offset +0000 for Z", "2024-05-01T10:41:59.75000+0000", std::nullopt},
    {"lower-case z", "2024-05-01T10:41:59.750000000z", std::nullopt},
    {"lower-case t", "2024-05-01t10:41:59.750000000Z", std::nullopt},
    // Other separators and garbage.
    {"space for T", "2024-05-01 10:41:59.750000000Z", std::nullopt},
    {"comma before the fraction", "2024-05-01T10:41:59,750000000Z", std::nullopt},
    {"slash for a digit (below 0)", "2024-05-0/T10:41:59.750000000Z", std::nullopt},
    {"colon for a digit (above 9)", "2024-05-01T10:41:59.7500:0000Z", std::nullopt},
    {"letter for a digit", "2024-05-0aT10:41:59.750000000Z", std::nullopt},
    {"high byte for a digit",
     "2024-05-01T10:41:59.75\xb0"
     "000000Z",
     std::nullopt},
    {"empty", "", std::nullopt},
    {"text of the same length", "not a timestamp, not even one.", std::nullopt},
    {"shifted by one", " 2024-05-01T10:41:59.75000000Z", std::nullopt},
};

void PrintTo(const StampCase& c, std::ostream* os) {
    *os << c.name << ": \"" << c.text << '"';
}

class LogTimestampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(LogTimestampTest, ParserLinePatternAndRepeatFilterAgree) {
    const StampCase& c = GetParam();
    EXPECT_EQ(nanos(parse_log_timestamp(c.text)), c.nanos);

    // The line the server sends: the stamp, a space, the message.
    const std::string line = c.text + " message";
    EXPECT_EQ(nanos(leading_log_timestamp(line)), c.nanos);
    for (const auto& parsed : {parse_log_line(line), parse_log_line_with_regex(line)}) {
        ASSERT_EQ(parsed.ok(), c.nanos.has_value()) << "the line is stored with a time";
        if (parsed.ok()) {
            EXPECT_EQ(parsed->timestamp.time_since_epoch().count(), *c.nanos);
            EXPECT_EQ(parsed->data, "message");
        }
    }

    // After a reopen the repeat of a line with a time is dropped; a line
    // stored without a time is never dropped.
    DeliveredLines filter;
    EXPECT_TRUE(filter.admit(line));
    filter.reopen();
    EXPECT_EQ(filter.admit(line), !c.nanos.has_value()) << "a repeat is dropped";
}

INSTANTIATE_TEST_SUITE_P(Stamps, LogTimestampTest, ::testing::ValuesIn(stamp_cases),
                         [](const auto& param_info) {
                             std::string name;
                             for (const char ch : std::string(param_info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(LeadingLogTimestamp, AtTheStartAndFollowedByWhiteSpace) {
    const std::string stamp = "2024-05-01T10:41:59.750000000Z";
    const std::int64_t t = nanos_of(2024, 5, 1, 10, 41, 59, 750'000'000);
    struct Case {
        std::string line;
        std::optional<std::int64_t> nanos;
    };
    const Case cases[] = {
        {stamp + " GET /", t},
        {stamp + " ", t},
        {stamp + "\tx", t},
        {stamp + "\r", t},
        {stamp + "\n", t},
        {stamp + "\f", t},
        {stamp, std::nullopt},               // nothing behind it
        {stamp + "\vx", std::nullopt},       // not white space to the pattern
        {stamp + "x", std::nullopt},         //
        {"x " + stamp + " y", std::nullopt}, // not at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(nanos(leading_log_timestamp(c.line)), c.nanos);
        // Wherever the filter sees a time, the line is stored under it.
        if (c.nanos) {
            const auto parsed = parse_log_line(c.line);
            ASSERT_TRUE(parsed.ok());
            EXPECT_EQ(parsed->timestamp.time_since_epoch().count(), *c.nanos);
        }
    }
}

} // namespace
} // namespace merovan
