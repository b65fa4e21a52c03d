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
// the value too, whatever it is. Inside a multi-line basic string the reader
// asks the same question of the character after a backslash (refused when it
// is beyond ASCII, as no escape is), and of each character after a
// line-ending backslash up to the first that it does not trim: there only
// the characters for which the question is undefined are refused (U+00A1 to
// U+0499, U+2C5E to U+3057 but U+3000, U+FB26 to U+FEFE), although TOML
// accepts them there.

#include "platform/base/result.h"

#include <string_view>

namespace merovan {

// Success when `text` is well-formed UTF-8 (a leading byte order mark
// allowed) whose characters beyond ASCII stand only where the TOML reader can
// take them; else an error naming the byte or line of the first that cannot.
Result<void> check_toml_characters(std::string_view text);

} // namespace merovan
