#pragma once
// Where a TOML text puts characters beyond ASCII, found by a scan of the text
// alone, so that text the TOML reader handles badly is refused before it is
// read. The reader asks whether such a character is whitespace wherever it
// expects a key, a value or what ends one, and that question is undefined
// for many of them (a line that begins with "é" is enough). TOML allows
// them only in strings and comments, so elsewhere they are refused; the scan
// finds strings where the reader does: a value that begins with neither a
// quote nor a bracket (a number, a date) runs to the next space, line break,
// comma, closing bracket or "#", quotes included, and when one space and a
// digit follow (a date's time), the character after that digit belongs to
// the value too, whatever it is. Inside a multi-line basic
// string the reader asks the same question of the character after a
// backslash, and of the first one after the spaces and line breaks that a
// line-ending backslash trims: such a character there is refused too,
// although TOML would accept it after a line-ending backslash.

#include "platform/base/result.h"

#include <string_view>

namespace merovan {

// Success when `text` is well-formed UTF-8 (a leading byte order mark
// allowed) whose characters beyond ASCII stand only where the TOML reader can
// take them; else an error naming the byte or line of the first that cannot.
Result<void> check_toml_characters(std::string_view text);

} // namespace merovan
