#include "views/pods/pod_list_view_since.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace merovan {

const re2::RE2& SinceRegex::operator*() const {
    static const re2::RE2 re{re2::StringPiece{PATTERN.data(), PATTERN.size()}};
    return re;
}

std::string format_since(double seconds) {
    // The cast cuts the fraction off; NaN and huge values are pinned first so it
    // stays defined.
    const double pinned = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -9.0e18, 9.0e18);
    const auto s = static_cast<std::int64_t>(pinned);
    const std::int64_t days = s / 86400;
    const std::int64_t hours = s / 3600 - 24 * days;
    const std::int64_t minutes = s / 60 - 60 * (s / 3600);

    std::string text;
    const auto add = [&text](std::int64_t count, char unit) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(count);
        text += unit;
    };
    if (s >= 86400) {
        add(days, 'd');
    }
    if (hours > 0) {
        add(hours, 'h');
    }
    if (minutes > 0) {
        add(minutes, 'm');
    }
    return text;
}

namespace {

// A signed 32-bit decimal number: an optional sign, then digits only.
std::int32_t read_number(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) {
        return 0;
    }
    // Accumulate as a negative number so that INT32_MIN is representable.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 - (c - '0');
        if (value < std::numeric_limits<std::int32_t>::min()) {
            return 0;
        }
    }
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return 0;
        }
    }
    return static_cast<std::int32_t>(value);
}

// The value of one captured part with every occurrence of its unit letter removed.
std::int32_t read_part(const re2::StringPiece& part, char unit) {
    if (part.data() == nullptr) { // the group took no part in the match
        return 0;
    }
    std::string digits{part.data(), part.size()};
    std::erase(digits, unit);
    return read_number(digits);
}

} // namespace

std::int32_t parse_since(std::string_view text) {
    const re2::RE2& re = *SINCE_REGEX;
    std::array<re2::StringPiece, 4> groups; // whole match, days, hours, min
    const re2::StringPiece input{text.data(), text.size()};
    if (!re.Match(input, 0, input.size(), re2::RE2::ANCHOR_START, groups.data(),
                  static_cast<int>(groups.size()))) {
        return 0;
    }
    // Unsigned arithmetic wraps; the final conversion to int32 is modular (C++20).
    const auto days = static_cast<std::uint32_t>(read_part(groups[1], 'd'));
    const auto hours = static_cast<std::uint32_t>(read_part(groups[2], 'h'));
    const auto minutes = static_cast<std::uint32_t>(read_part(groups[3], 'm'));
    const std::uint32_t total = days * 86400U + hours * 3600U + minutes * 60U;
    return static_cast<std::int32_t>(total);
}

std::int64_t snap_since(double seconds) {
    const double held = std::isnan(seconds) ? static_cast<double>(SINCE_MIN)
                                            : std::clamp(seconds, static_cast<double>(SINCE_MIN),
                                                         static_cast<double>(SINCE_MAX));
    const double whole = std::round(held);
    const double steps = std::round(whole / static_cast<double>(SINCE_STEP));
    return static_cast<std::int64_t>(steps) * SINCE_STEP;
}

} // namespace merovan
