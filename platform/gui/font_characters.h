#pragma once
// Which characters the fonts draw, shared by the atlas build and the
// stand-in glyphs (internal to the fonts).

#include "platform/gui/text.h"

#include <algorithm>

namespace merovan::gui {

inline constexpr char32_t ELLIPSIS = 0x2026;
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// A character that text can hold and a font can draw: no control
// character, no surrogate, not one of our private-use icon code points.
inline bool drawable_character(char32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(c >= 0xD800 && c < 0xE000) &&
           !astral_for_private_use(c).has_value() && c < 0xFFFE;
}

// Whether `c` is one of the program's icons (text.h), which we rasterise
// ourselves.
inline bool is_icon(char32_t c) {
    const auto icons = icon_characters();
    return std::find(icons.begin(), icons.end(), c) != icons.end();
}

} // namespace merovan::gui
