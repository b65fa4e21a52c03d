#pragma once
// How deeply a TOML text nests, found by a scan of the text alone, so that a
// document too deep for the TOML reader's recursion is refused before it is
// read. The scan counts what makes tables and arrays inside one another: the
// segments of a table header ("[a.b.c]" is 3 deep) and of a dotted key (below
// the table it is written in), and each "[" or "{" opened in a value. Strings
// and comments are skipped, so brackets and dots inside them do not count.

#include <cstddef>
#include <string_view>

namespace merovan {

// The deepest nesting in `text`: 1 for "current = \"0.4.0\"", 3 for
// "a.b = [1]" or "[a]\nb = { c = 1 }". Text that is not valid TOML gets a
// figure too, never a smaller one than the TOML reader would reach before it
// stops at the error.
std::size_t toml_nesting_depth(std::string_view text);

} // namespace merovan
