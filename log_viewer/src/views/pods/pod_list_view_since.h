#pragma once
// The history duration of the "Pods" tab as text, both ways: how a count of
// seconds is shown in the slider's value box ("2d 3h 5m") and how a typed text
// is read back, and the range and grid every stored value is held on.

#include <cstdint>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace merovan {

// The slider's range and step, in seconds: 1 minute to 31 days on a 1-minute grid.
inline constexpr std::int64_t SINCE_MIN = 60;
inline constexpr std::int64_t SINCE_MAX = 2678400;
inline constexpr std::int64_t SINCE_STEP = 60;
// The history duration of a fresh "Pods" tab.
inline constexpr std::int64_t SINCE_DEFAULT = 1800;

// The shared pattern of a typed duration: a days, an hours and a minutes part,
// each optional. Compiled once, on first use; usable from any thread.
struct SinceRegex {
    static constexpr std::string_view PATTERN =
        R"((?P<days>\d.*d)?\s?(?P<hours>\d.*h)?\s?(?P<min>\d.*m)?)";
    const re2::RE2& operator*() const;
    const re2::RE2* operator->() const { return &**this; }
};
inline constexpr SinceRegex SINCE_REGEX{};

// Shows a duration: "<days>d <hours>h <minutes>m", each part only when it is
// positive, hours within the day and minutes within the hour (5400 -> "1h 30m").
// A value under a minute gives the empty text.
std::string format_since(double seconds);

// Reads a typed duration with SINCE_REGEX at the start of the text. Each part
// minus its unit letter must be a 32-bit decimal number, else it counts 0; the
// sum is taken in wrapping 32-bit arithmetic, exactly as typed ("90m" -> 5400,
// "45" -> 0). The result is not yet held within the slider's range.
std::int32_t parse_since(std::string_view text);

// Holds a dragged or typed value within [SINCE_MIN, SINCE_MAX] and puts it on
// the 60-second grid (halves away from zero).
std::int64_t snap_since(double seconds);

} // namespace merovan
