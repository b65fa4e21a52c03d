/*
 * Writes timestamps as fixed-width UTC text. put_digits fills zero-padded fields, and
 * put_fraction_and_zone picks 3, 6 or 9 fraction digits and then adds the zone. append_timestamp
 * splits the instant into a date and a time of day, builds the text in a stack buffer and appends
 * it once.
 */
#include "components/log_data_table_format.h"

#include <array>
#include <cstdint>

namespace merovan {

char* put_digits(char* out, std::int64_t value, int digits) {
    // Fills from the last digit leftwards, so higher digits that do not fit are dropped: 2023 with
    // 2 digits gives "23".
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

char* put_fraction_and_zone(char* out, std::int64_t nanos) {
    if (nanos != 0) {
        *out++ = '.';
        // For example, 750000000 ns is whole milliseconds and becomes ".750"; 1500 ns is neither
        // and becomes ".000001500".
        if (nanos % 1'000'000 == 0) {
            out = put_digits(out, nanos / 1'000'000, 3);
        } else if (nanos % 1'000 == 0) {
            out = put_digits(out, nanos / 1'000, 6);
        } else {
            out = put_digits(out, nanos, 9);
        }
    }
    for (const char c : {' ', 'U', 'T', 'C'}) {
        *out++ = c;
    }
    return out;
}

// Built in a local buffer and appended at once: the saved file writes one of
// these per line.
void append_timestamp(std::string& out, UtcDateTime time) {
    using namespace std::chrono;
    // floor rounds towards the earlier day, so an instant before 1970 still gets a time of day
    // that is not negative.
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss<nanoseconds> tod{time - day};

    std::array<char, 40> buf; // "YYYY-MM-DD HH:MM:SS.nnnnnnnnn UTC" is 33
    char* p = buf.data();
    p = put_digits(p, static_cast<int>(ymd.year()), 4);
    *p++ = '-';
    p = put_digits(p, static_cast<unsigned>(ymd.month()), 2);
    *p++ = '-';
    p = put_digits(p, static_cast<unsigned>(ymd.day()), 2);
    *p++ = ' ';
    p = put_digits(p, tod.hours().count(), 2);
    *p++ = ':';
    p = put_digits(p, tod.minutes().count(), 2);
    *p++ = ':';
    p = put_digits(p, tod.seconds().count(), 2);

    p = put_fraction_and_zone(p, tod.subseconds().count());
    out.append(buf.data(), static_cast<std::size_t>(p - buf.data()));
}

std::string format_timestamp(UtcDateTime time) {
    std::string out;
    out.reserve(32);
    append_timestamp(out, time);
    return out;
}

} // namespace merovan
