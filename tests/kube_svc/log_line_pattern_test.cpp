/*
 * Checks the parser that splits a log line into a nanosecond timestamp and the message after it.
 * Each case goes through both `parse_log_line` and `parse_log_line_with_regex`, which must give
 * the same timestamp, message or error text. A random test then mutates seed lines and requires
 * the two parsers to agree exactly, down to where the message starts in memory. Lines without the
 * timestamp shape fail with "Regex does not match". Lines with the shape but an impossible date,
 * or one outside a signed 64-bit nanosecond count, fail with "No timestamp".
 */
#include "kube_svc/store/log_line_pattern.h"
#include "tests/support/fed_store.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace merovan {
namespace {

using namespace std::chrono;
using test::nanos_of;

// The group numbers are checked so code that reads captures by index finds the timestamp in group
// 1 and the message in group 2.
TEST(LogLinePattern, CompilesWithTheNamedGroups) {
    const auto& re = LOG_LINE_PATTERN();
    ASSERT_TRUE(re.ok());
    EXPECT_EQ(re.NamedCapturingGroups().at("timestamp"), 1);
    EXPECT_EQ(re.NamedCapturingGroups().at("data"), 2);
    EXPECT_EQ(&re, &LOG_LINE_PATTERN()); // compiled once
}

// `data_or_error` holds the expected message when `nanos` is set and the expected error text when
// it is not.
struct ParseCase {
    const char* name;
    std::string line;
    std::optional<std::int64_t> nanos; // nothing: does not parse
    std::string data_or_error;
};

// Only one whitespace character after the "Z" is taken; the rest belongs to the message. The
// search is not anchored, so text in front is skipped and the first timestamp wins. A comma or a
// two-byte character where the dot belongs still matches the pattern but fails timestamp parsing.
TEST(LogLinePattern, SplitsTimestampAndMessage) {
    const ParseCase cases[] = {
        {"plain", "2024-05-01T10:41:59.750000000Z GET /health 200",
         nanos_of(2024, 5, 1, 10, 41, 59, 750'000'000), "GET /health 200"},
        {"one separator only", "2024-05-01T10:41:59.000000001Z  two spaces",
         nanos_of(2024, 5, 1, 10, 41, 59, 1), " two spaces"},
        {"tab separator", "2024-05-01T10:41:59.000000000Z\tx", nanos_of(2024, 5, 1, 10, 41, 59, 0),
         "x"},
        {"empty message", "2024-05-01T10:41:59.000000000Z ", nanos_of(2024, 5, 1, 10, 41, 59, 0),
         ""},
        {"carriage return stays", "2024-05-01T10:41:59.000000000Z a\r",
         nanos_of(2024, 5, 1, 10, 41, 59, 0), "a\r"},
        {"text in front", "garbage 2024-05-01T10:41:59.000000000Z msg",
         nanos_of(2024, 5, 1, 10, 41, 59, 0), "msg"},
        {"first timestamp counts",
         "x 2024-05-01T10:41:59.000000000Z 2024-05-01T11:00:00.000000000Z y",
         nanos_of(2024, 5, 1, 10, 41, 59, 0), "2024-05-01T11:00:00.000000000Z y"},
        {"leap day", "2024-02-29T00:00:00.000000000Z leap", nanos_of(2024, 2, 29, 0, 0, 0, 0),
         "leap"},
        {"before 1970", "1969-12-31T23:59:59.500000000Z old",
         nanos_of(1969, 12, 31, 23, 59, 59, 500'000'000), "old"},
        {"utf-8 message", "2024-05-01T10:41:59.000000000Z caf\xc3\xa9 \xe2\x9c\x93",
         nanos_of(2024, 5, 1, 10, 41, 59, 0), "caf\xc3\xa9 \xe2\x9c\x93"},
        {"no timestamp", "just text", std::nullopt, "Regex does not match"},
        {"empty line", "", std::nullopt, "Regex does not match"},
        {"eight fraction digits", "2024-05-01T10:41:59.75000000Z x", std::nullopt,
         "Regex does not match"},
        {"no white space after Z", "2024-05-01T10:41:59.750000000Zx", std::nullopt,
         "Regex does not match"},
        {"comma separator", "2024-05-01T10:41:59,750000000Z x", std::nullopt, "No timestamp"},
        {"multi-byte separator",
         "2024-05-01T10:41:59\xc2\xb7"
         "750000000Z x",
         std::nullopt, "No timestamp"},
        {"february 30", "2024-02-30T00:00:00.000000000Z x", std::nullopt, "No timestamp"},
        {"february 29 of 2023", "2023-02-29T00:00:00.000000000Z x", std::nullopt, "No timestamp"},
        {"month 13", "2024-13-01T00:00:00.000000000Z x", std::nullopt, "No timestamp"},
        {"day 0", "2024-05-00T00:00:00.000000000Z x", std::nullopt, "No timestamp"},
        {"hour 24", "2024-05-01T24:00:00.000000000Z x", std::nullopt, "No timestamp"},
        {"second 60", "2016-12-31T23:59:60.000000000Z x", std::nullopt, "No timestamp"},
        {"beyond the key's range", "2263-01-01T00:00:00.000000000Z x", std::nullopt,
         "No timestamp"},
        {"before the key's range", "1677-01-01T00:00:00.000000000Z x", std::nullopt,
         "No timestamp"},
        // The first shaped part decides: it fails, and the good one behind it
        // is not looked at.
        {"bad first, good second",
         "2024-02-30T00:00:00.000000000Z 2024-05-01T10:41:59.000000000Z x", std::nullopt,
         "No timestamp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parsers run on every case, so each must meet the same expectation, error text
        // included.
        for (const auto& parsed : {parse_log_line(c.line), parse_log_line_with_regex(c.line)}) {
            if (c.nanos) {
                ASSERT_TRUE(parsed.ok()) << parsed.error().message;
                // The count is signed, so 1969-12-31T23:59:59.5Z compares as -500000000.
                EXPECT_EQ(parsed->timestamp.time_since_epoch().count(), *c.nanos);
                EXPECT_EQ(parsed->data, c.data_or_error);
            } else {
                ASSERT_FALSE(parsed.ok());
                EXPECT_EQ(parsed.error().message, c.data_or_error);
            }
        }
    }
}

TEST(LogLinePattern, KeyRangeEndsAreExact) {
    // The last representable instant parses; one nanosecond later does not.
    EXPECT_TRUE(parse_log_timestamp("2262-04-11T23:47:16.854775807Z"));
    EXPECT_FALSE(parse_log_timestamp("2262-04-11T23:47:16.854775808Z"));
    // The earliest parsed instant is the start of the first whole minute.
    EXPECT_TRUE(parse_log_timestamp("1677-09-21T00:13:00.000000000Z"));
    EXPECT_FALSE(parse_log_timestamp("1677-09-21T00:12:59.999999999Z"));
}

// Lines around the fast path's edges: every result must equal the regex's.
TEST(LogLinePattern, FastPathAgreesWithTheRegex) {
    // The seeds sit where the fast path is most likely to differ: a newline, an invalid byte, a
    // no-break space, vertical tab and form feed as separators, nothing after the "Z", and years 0
    // and 9999.
    const std::vector<std::string> seeds = {
        "2024-05-01T10:41:59.750000000Z GET /health 200",
        "2024-05-01T10:41:59.750000000Z\nsecond line",
        "2024-05-01T10:41:59.750000000Z a\nb",
        "2024-05-01T10:41:59.750000000Z bad \xff byte",
        "2024-05-01T10:41:59.750000000Z\xc2\xa0nbsp",
        "2024-05-01T10:41:59.750000000Z\vvtab",
        "2024-05-01T10:41:59.750000000Z\f",
        "2024-05-01T10:41:59.750000000Z",
        "0000-01-01T00:00:00.000000000Z year zero",
        "9999-12-31T23:59:59.999999999Z far",
    };
    // A fixed seed makes every run try the same mutants; each failure prints its line.
    std::mt19937 rng{12345};
    // The alphabet mixes timestamp characters, separators and bytes that are not valid UTF-8 on
    // their own, so edits often land right at the parser's edges.
    const std::string alphabet = "0123456789-T:.Z ,\t\n\r\xff\xc3\xa9x";
    auto check = [](const std::string& line) {
        const auto fast = parse_log_line(line);
        const auto slow = parse_log_line_with_regex(line);
        ASSERT_EQ(fast.ok(), slow.ok()) << line;
        if (fast.ok()) {
            EXPECT_EQ(fast->timestamp, slow->timestamp) << line;
            EXPECT_EQ(fast->data, slow->data) << line;
            // Equal addresses show that both parsers return the same slice of the input line, not
            // equal text stored elsewhere.
            EXPECT_EQ(fast->data.data(), slow->data.data()) << line;
        } else {
            EXPECT_EQ(fast.error().message, slow.error().message) << line;
        }
    };
    for (const auto& seed : seeds) {
        check(seed);
        // Each seed gets 300 mutants, each with one to three random edits.
        for (int i = 0; i < 300; ++i) {
            std::string line = seed;
            const int edits = 1 + static_cast<int>(rng() % 3);
            for (int e = 0; e < edits; ++e) {
                // The position may equal the size so an insert can append. Replace and erase do
                // nothing at that position.
                const std::size_t at = rng() % (line.size() + 1);
                const char c = alphabet[rng() % alphabet.size()];
                switch (rng() % 3) {
                case 0:
                    if (at < line.size()) {
                        line[at] = c;
                    }
                    break;
                case 1:
                    line.insert(at, 1, c);
                    break;
                default:
                    if (at < line.size()) {
                        line.erase(at, 1);
                    }
                }
            }
            check(line);
        }
    }
}

} // namespace
} // namespace merovan
