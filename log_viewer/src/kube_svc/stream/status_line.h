#pragma once
// Reading the last line of a log response as a Kubernetes Status object: a
// refused log request (a container that does not exist, a previous instance
// that is not there) answers with one, and a stream whose last line is a
// Status with a code other than 200 is not reopened.
//
//   if (status_line_stops(last_line)) { /* do not reopen */ }

#include <cstdint>
#include <optional>
#include <string_view>

namespace merovan {

// The "code" of `line` read as a Status object, 0 when it has none; nothing
// when the line is not one. A Status object is a JSON object whose members
// "status" ("Success" or "Failure"), "code" (unsigned 16-bit), "message" and
// "reason" (texts) and "details" (a StatusDetails object) are each optional
// (null counts as absent) and present at most once; other members are
// ignored. White space around the object, a trailing carriage return
// included, is allowed.
std::optional<std::uint16_t> read_status_code(std::string_view line);

// Whether `line` is a Status object whose code is not 200.
bool status_line_stops(std::string_view line);

} // namespace merovan
