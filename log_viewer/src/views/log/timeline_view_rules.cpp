/*
 * Turns a plot x into whole seconds and a UTC time, formats the clock texts of the hover and
 * pointer labels, and finds the first stored line of a minute. seconds_from_plot_x feeds
 * datetime_from_plot_x, whose time the label functions format through clock_time; an x without a
 * UTC time gives an empty label.
 */
#include "views/log/timeline_view_rules.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace merovan {

namespace {

struct ClockTime {
    long long hours;
    long long minutes;
    long long seconds;
};

// Time of day of `t`: floors to the start of its day, then splits the whole seconds since then, so
// 10:41:37.8 gives 10, 41 and 37, and a time before the epoch still gets an hour from 0 to 23.
ClockTime clock_time(UtcDateTime t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const hh_mm_ss<seconds> tod{floor<seconds>(t - day)};
    return {tod.hours().count(), tod.minutes().count(), tod.seconds().count()};
}

} // namespace

std::int64_t seconds_from_plot_x(double x) {
    // 2^63: the first value past the signed 64-bit range; -2^63 is its lowest value.
    constexpr double LIMIT = 9223372036854775808.0;
    // A NaN fails both range checks below, and converting it to an integer is undefined, so it is
    // caught first.
    if (std::isnan(x)) {
        return 0;
    }
    // 2^63 itself does not fit into int64, so it and all above clamp to max; -2^63 does fit, so
    // the lower check returns exactly min.
    if (x >= LIMIT) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (x <= -LIMIT) {
        return std::numeric_limits<std::int64_t>::min();
    }
    // Every value left lies strictly between -2^63 and 2^63 and fits after truncation: 95.9 gives
    // 95, -1.5 gives -1.
    return static_cast<std::int64_t>(x); // truncates toward zero
}

std::optional<UtcDateTime> datetime_from_plot_x(double x) {
    return datetime_from_timestamp(seconds_from_plot_x(x));
}

std::string hours_minutes_text(UtcDateTime t) {
    const ClockTime c = clock_time(t);
    return fmt::format("{:02}:{:02}", c.hours, c.minutes);
}

std::string hours_minutes_seconds_text(UtcDateTime t) {
    const ClockTime c = clock_time(t);
    return fmt::format("{:02}:{:02}:{:02}", c.hours, c.minutes, c.seconds);
}

std::string timeline_hover_text(std::string_view name, double height, double x) {
    const auto t = datetime_from_plot_x(x);
    if (!t) {
        return {};
    }
    // "{}" prints a double in its shortest form that reads back the same: 3, 2.5.
    return fmt::format("{}: {} ({} UTC)", name, height, hours_minutes_text(*t));
}

std::string timeline_pointer_label(double x) {
    const auto t = datetime_from_plot_x(x);
    if (!t) {
        return {};
    }
    return hours_minutes_seconds_text(*t) + " UTC";
}

// Both sides are cut to the minute, so any second of that minute matches; a line without a
// timestamp never matches.
std::optional<std::size_t> first_row_in_minute(const LogStore::ReadGuard& lines, UtcDateTime t) {
    const UtcDateTime minute = timestamp_without_seconds(t);
    return lines.find_first([&](const LogData& line) {
        const auto stamp = line.timestamp();
        return stamp && timestamp_without_seconds(*stamp) == minute;
    });
}

} // namespace merovan
