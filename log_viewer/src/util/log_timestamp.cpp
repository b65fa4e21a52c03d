#include "util/log_timestamp.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace merovan {

namespace {

constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;
constexpr std::int64_t NANOS_PER_MINUTE = 60 * NANOS_PER_SECOND;
// The earliest minute whose start the key can hold; earlier instants do not
// read, so every key has a minute key and no key is INT64_MIN.
constexpr std::int64_t MIN_NANOS =
    std::numeric_limits<std::int64_t>::min() / NANOS_PER_MINUTE * NANOS_PER_MINUTE;

std::uint64_t load8(const char* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Per 8-byte word of the timestamp (offsets 0, 8, 16 and 22): which bytes
// must be digits, and the punctuation the others must hold.
struct WordShape {
    std::size_t offset;
    std::uint64_t digits;      // 0xFF where a digit belongs
    std::uint64_t punctuation; // the expected bytes elsewhere, 0 at digits
};

constexpr WordShape word_shape(std::size_t offset) {
    constexpr std::string_view SHAPE = "dddd-dd-ddTdd:dd:dd.dddddddddZ";
    static_assert(SHAPE.size() == LOG_TIMESTAMP_SIZE);
    WordShape w{offset, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = SHAPE[offset + i];
        if (c == 'd') {
            w.digits |= std::uint64_t{0xFF} << (8 * i);
        } else {
            w.punctuation |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
        }
    }
    return w;
}

constexpr std::array<WordShape, 4> SHAPE_WORDS{word_shape(0), word_shape(8), word_shape(16),
                                               word_shape(22)};

// The timestamp's form at `p` (LOG_TIMESTAMP_SIZE bytes readable).
bool shaped(const char* p) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    std::uint64_t bad = 0;
    for (const auto& w : SHAPE_WORDS) {
        const std::uint64_t word = load8(p + w.offset);
        // Digits become 0..9; a byte above 9 sets its top bit below. Carries
        // between bytes only come from bytes that are bad already.
        const std::uint64_t x = (word ^ (0x30 * ONES)) & w.digits;
        bad |= ((x + 0x76 * ONES) | x) & (0x80 * ONES);
        bad |= (word & ~w.digits) ^ w.punctuation;
    }
    return bad == 0;
}

// The value of eight ASCII digits, first digit in the lowest byte.
std::uint32_t eight_digits(std::uint64_t word) {
    std::uint64_t x = word - 0x3030303030303030ULL;
    x = (x * 10) + (x >> 8);
    x = (((x & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((x >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    return static_cast<std::uint32_t>(x);
}

constexpr int two(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

constexpr bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int days_in_month(int y, int m) {
    constexpr std::array<int, 12> DAYS{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : DAYS[static_cast<std::size_t>(m - 1)];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (m + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// The time of a shaped timestamp at `p`: nothing when its date or time does
// not exist or the key cannot hold it.
std::optional<UtcDateTime> shaped_timestamp(const char* p) {
    const int year = two(p) * 100 + two(p + 2);
    const int month = two(p + 5);
    const int day = two(p + 8);
    const int hour = two(p + 11);
    const int minute = two(p + 14);
    const int second = two(p + 17);
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::int64_t fraction = std::int64_t{eight_digits(load8(p + 20))} * 10 + (p[28] - '0');
    const std::int64_t seconds =
        days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    std::int64_t nanos = 0;
    if (__builtin_mul_overflow(seconds, NANOS_PER_SECOND, &nanos) ||
        __builtin_add_overflow(nanos, fraction, &nanos) || nanos < MIN_NANOS) {
        return std::nullopt;
    }
    return UtcDateTime{std::chrono::nanoseconds{nanos}};
}

// The line pattern's \s: tab, line feed, form feed, carriage return and space.
constexpr bool is_pattern_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace

std::optional<UtcDateTime> parse_log_timestamp(std::string_view text) {
    if (text.size() != LOG_TIMESTAMP_SIZE || !shaped(text.data())) {
        return std::nullopt;
    }
    return shaped_timestamp(text.data());
}

std::optional<UtcDateTime> leading_log_timestamp(std::string_view line) {
    if (line.size() <= LOG_TIMESTAMP_SIZE || !is_pattern_space(line[LOG_TIMESTAMP_SIZE]) ||
        !shaped(line.data())) {
        return std::nullopt;
    }
    return shaped_timestamp(line.data());
}

} // namespace merovan
