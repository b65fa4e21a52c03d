#pragma once
// Splitting a received log line into its timestamp and its message.
//
//   auto parsed = parse_log_line("2024-05-01T10:41:59.750000000Z GET /health 200");
//   if (parsed) { parsed->timestamp; parsed->data; /* "GET /health 200" */ }
//   else        { parsed.error().message; /* "Regex does not match", ... */ }

#include "platform/base/result.h"
#include "util/log_timestamp.h"
#include "util/time.h"

#include <string_view>

namespace re2 {
class RE2;
}

namespace merovan {

// The pattern that splits a line: not anchored, so the first timestamp-shaped
// part anywhere in the line counts; the "." before the fraction matches any
// character and "data" runs to the end of the line.
inline constexpr std::string_view LOG_LINE_PATTERN_TEXT =
    R"((?P<timestamp>\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}.\d{9}Z)\s(?P<data>.*))";

// LOG_LINE_PATTERN_TEXT compiled once, on first use (thread-safe), shared by
// every worker. Aborts with "Invalid regex" should it not compile.
const re2::RE2& LOG_LINE_PATTERN();

// A line that parsed: its time and its message (a view into the line).
struct ParsedLine {
    UtcDateTime timestamp;
    std::string_view data;
};

// Splits `line` with LOG_LINE_PATTERN; the captured timestamp is read with
// parse_log_timestamp (log_viewer/src/util/log_timestamp.h). Lines that begin
// with a timestamp that reads, one white-space character and plain ASCII text
// skip the regex; every result equals parse_log_line_with_regex's. Errors: "Regex
// does not match", "No timestamp", "No log data".
Result<ParsedLine> parse_log_line(std::string_view line);

// The same split, always through the regex.
Result<ParsedLine> parse_log_line_with_regex(std::string_view line);

} // namespace merovan
