#include "util/time.h"

#include <limits>

namespace merovan {

namespace {

constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;
constexpr std::int64_t NANOS_PER_MINUTE = 60 * NANOS_PER_SECOND;

// Division rounding towards negative infinity.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::optional<UtcDateTime> datetime_from_timestamp(std::int64_t seconds) {
    constexpr std::int64_t MAX_SECONDS =
        std::numeric_limits<std::int64_t>::max() / NANOS_PER_SECOND;
    constexpr std::int64_t MIN_SECONDS =
        std::numeric_limits<std::int64_t>::min() / NANOS_PER_SECOND;
    if (seconds > MAX_SECONDS || seconds < MIN_SECONDS) {
        return std::nullopt;
    }
    return UtcDateTime{std::chrono::nanoseconds{seconds * NANOS_PER_SECOND}};
}

UtcDateTime timestamp_without_seconds(UtcDateTime t) {
    const std::int64_t minutes = floor_div(t.time_since_epoch().count(), NANOS_PER_MINUTE);
    // The start of the very first minute lies before the earliest instant the
    // type holds; that instant stands in for it.
    if (minutes < std::numeric_limits<std::int64_t>::min() / NANOS_PER_MINUTE) {
        return UtcDateTime::min();
    }
    return UtcDateTime{std::chrono::nanoseconds{minutes * NANOS_PER_MINUTE}};
}

std::int64_t minute_key(UtcDateTime t) {
    return minute_key_of_nanos(t.time_since_epoch().count());
}

std::int64_t minute_key_of_nanos(std::int64_t nanos) {
    return floor_div(nanos, NANOS_PER_MINUTE) * 60;
}

} // namespace merovan
