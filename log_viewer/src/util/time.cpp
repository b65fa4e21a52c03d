#include "util/time.h"

#include <limits>

namespace merovan {

namespace {

constexpr std::int64_t nanos_per_second = 1'000'000'000;
constexpr std::int64_t nanos_per_minute = 60 * nanos_per_second;

// Division rounding towards negative infinity.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::optional<UtcDateTime> datetime_from_timestamp(std::int64_t seconds) {
    constexpr std::int64_t max_seconds =
        std::numeric_limits<std::int64_t>::max() / nanos_per_second;
    constexpr std::int64_t min_seconds =
        std::numeric_limits<std::int64_t>::min() / nanos_per_second;
    if (seconds > max_seconds || seconds < min_seconds) {
        return std::nullopt;
    }
    return UtcDateTime{std::chrono::nanoseconds{seconds * nanos_per_second}};
}

UtcDateTime timestamp_without_seconds(UtcDateTime t) {
    const std::int64_t minutes = floor_div(t.time_since_epoch().count(), nanos_per_minute);
    // The start of the very first minute lies before the earliest instant the
    // type holds; that instant stands in for it.
    if (minutes < std::numeric_limits<std::int64_t>::min() / nanos_per_minute) {
        return UtcDateTime::min();
    }
    return UtcDateTime{std::chrono::nanoseconds{minutes * nanos_per_minute}};
}

std::int64_t minute_key(UtcDateTime t) {
    return minute_key_of_nanos(t.time_since_epoch().count());
}

std::int64_t minute_key_of_nanos(std::int64_t nanos) {
    return floor_div(nanos, nanos_per_minute) * 60;
}

} // namespace merovan
