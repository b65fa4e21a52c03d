#pragma once
// The timestamp a container log line starts with when it is requested with
// timestamps: "YYYY-MM-DDTHH:MM:SS.fffffffffZ", UTC, nine fraction digits.
// The one reading of it: the line pattern keys stored lines by it and the
// stream's repeat filter tells lines apart by it, so both agree on which
// lines carry a time and what time that is.
//
//   parse_log_timestamp("2024-05-01T10:41:59.750000000Z");        // 1714560119.75 s
//   parse_log_timestamp("2016-12-31T23:59:60.000000000Z");        // nothing
//   leading_log_timestamp("2024-05-01T10:41:59.750000000Z GET /"); // the same as the first

#include "util/time.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace merovan {

// The length of the timestamp text.
inline constexpr std::size_t LOG_TIMESTAMP_SIZE = 30;

// The time of a timestamp text: exactly the form (ASCII digits where digits
// belong, "-", "T", ":", "." and "Z" in their places), a date and a time of day
// that exist (seconds 00-59: a leap second does not read) and an instant
// whose UTC minute the signed 64-bit nanosecond key can hold (from
// 1677-09-21T00:13:00Z to 2262-04-11T23:47:16.854775807Z). Nothing otherwise.
std::optional<UtcDateTime> parse_log_timestamp(std::string_view text);

// The time of the timestamp that starts `line` when a white-space character
// (tab, line feed, form feed, carriage return or space) follows it, as the
// server starts every line; nothing for any other line or a time that does
// not read.
std::optional<UtcDateTime> leading_log_timestamp(std::string_view line);

} // namespace merovan
