#pragma once
// The filter rule of the "Context" and "Pods" lists: a row stays when its name,
// lower-cased, contains the filter text, lower-cased.

#include <string>
#include <string_view>

namespace merovan {

// The text lower-cased by the Unicode rules (locale-independent); ASCII text
// takes a fast path with the same result.
std::string lower_text(std::string_view text);

// Whether a row named `name` stays under the filter `filter` (both as typed;
// an empty filter keeps every row, an empty name only the empty filter).
bool filter_keeps(std::string_view name, std::string_view filter);

// The same test for a name and a filter that are both lower-cased already.
inline bool lowered_filter_keeps(std::string_view lowered_name, std::string_view lowered_filter) {
    return lowered_name.find(lowered_filter) != std::string_view::npos;
}

} // namespace merovan
