#pragma once
// UTC date-times with nanosecond precision and the per-minute key that the
// search counts and the timeline are keyed by.
//
//   auto t = datetime_from_timestamp(90);          // 1970-01-01T00:01:30Z
//   auto m = timestamp_without_seconds(*t);        // 1970-01-01T00:01:00Z
//   std::int64_t key = minute_key(*t);             // 60

#include <chrono>
#include <cstdint>
#include <optional>

namespace merovan {

// A UTC instant, nanoseconds since 1970-01-01T00:00:00 UTC (signed 64-bit, so
// about 1677-09-21 to 2262-04-11).
using UtcDateTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The instant `seconds` whole seconds after 1970-01-01T00:00:00 UTC, with zero
// fraction; nothing when it lies outside the range UtcDateTime can hold.
std::optional<UtcDateTime> datetime_from_timestamp(std::int64_t seconds);

// The same UTC date, hour and minute with seconds and fraction set to zero
// (the start of the minute `t` falls in, also before 1970). The earliest
// instant the type holds stands in for the start of its minute, which lies
// out of range.
UtcDateTime timestamp_without_seconds(UtcDateTime t);

// The per-minute key of `t`: whole seconds since the epoch of the start of its
// UTC minute.
std::int64_t minute_key(UtcDateTime t);

// The per-minute key of a sort key in nanoseconds since the epoch.
std::int64_t minute_key_of_nanos(std::int64_t nanos);

} // namespace merovan
