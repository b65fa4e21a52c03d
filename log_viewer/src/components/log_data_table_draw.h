#pragma once
// Small drawing helpers of the log table that the log tab's chips and menus
// share: a marker character as UTF-8 and a search colour as ImGui takes it.

#include "config.h"

#include <cstdint>
#include <string>

namespace merovan {

// Appends the UTF-8 form of one character (U+FFFD for a value that is no
// character).
void append_utf8(std::string& out, char32_t c);

// A colour as ImGui draws it (IM_COL32 layout, straight alpha) from the
// premultiplied colour the searches keep.
std::uint32_t to_im_color(Rgba color);

} // namespace merovan
