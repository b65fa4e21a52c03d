#include "components/log_data_table_format.h"

#include <array>
#include <cstdint>

namespace merovan {

namespace {

// Writes `value` as exactly `digits` decimal digits, zero-padded on the left.
void append_digits(std::string& out, std::int64_t value, int digits) {
    std::array<char, 20> buf{};
    for (int i = digits - 1; i >= 0; --i) {
        buf[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf.data(), static_cast<std::size_t>(digits));
}

} // namespace

void append_timestamp(std::string& out, UtcDateTime time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss<nanoseconds> tod{time - day};

    append_digits(out, static_cast<int>(ymd.year()), 4);
    out.push_back('-');
    append_digits(out, static_cast<unsigned>(ymd.month()), 2);
    out.push_back('-');
    append_digits(out, static_cast<unsigned>(ymd.day()), 2);
    out.push_back(' ');
    append_digits(out, tod.hours().count(), 2);
    out.push_back(':');
    append_digits(out, tod.minutes().count(), 2);
    out.push_back(':');
    append_digits(out, tod.seconds().count(), 2);

    const std::int64_t nanos = tod.subseconds().count();
    if (nanos != 0) {
        out.push_back('.');
        if (nanos % 1'000'000 == 0) {
            append_digits(out, nanos / 1'000'000, 3);
        } else if (nanos % 1'000 == 0) {
            append_digits(out, nanos / 1'000, 6);
        } else {
            append_digits(out, nanos, 9);
        }
    }
    out.append(" UTC");
}

std::string format_timestamp(UtcDateTime time) {
    std::string out;
    out.reserve(32);
    append_timestamp(out, time);
    return out;
}

} // namespace merovan
