#pragma once
// Text forms of the log table's cells that the "Log Details" window and the
// saved file share.

#include "util/time.h"

#include <cstdint>
#include <string>

namespace merovan {

// The UTC text of a timestamp: "2023-03-01 10:41:59.750 UTC". The fraction is
// left out when it is zero, else written with 3 digits for whole milliseconds,
// 6 for whole microseconds and 9 otherwise.
std::string format_timestamp(UtcDateTime time);

// Appends format_timestamp(time) to `out` (no allocation when `out` has room).
void append_timestamp(std::string& out, UtcDateTime time);

// Writes `value` as exactly `digits` decimal digits, zero-padded on the left;
// gives the end of what was written.
char* put_digits(char* out, std::int64_t value, int digits);
// Writes the end of a timestamp text after its whole seconds: the fraction of
// `nanos` (none when zero, 3 digits for whole milliseconds, 6 for whole
// microseconds, else 9) and " UTC"; gives the end of what was written.
char* put_fraction_and_zone(char* out, std::int64_t nanos);

} // namespace merovan
