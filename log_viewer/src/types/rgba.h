#pragma once
// The colour of a search, a saved search and their marks, and the one
// conversion between it and the colour picker's components, which the
// findings windows and the "Saved searches" tab share.

#include <array>
#include <cstdint>

namespace merovan {

// A colour as the GUI keeps it: 8-bit red, green, blue and alpha, the colour
// components premultiplied by alpha.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A colour as the colour picker edits it: straight (not premultiplied) red,
// green, blue and alpha in 0..1. A component above its alpha reads as 1.
std::array<float, 4> straight_color(Rgba color);
// The colour the picker gave, premultiplied by its alpha as the searches
// keep it: the alpha byte is the nearest to alpha × 255, each colour byte the
// nearest to the component × that alpha byte (one rounding each). Components
// outside 0..1, and NaN as 0, are held within it. For every colour whose
// components do not exceed its alpha, premultiplied_color(straight_color(c))
// is c.
Rgba premultiplied_color(const std::array<float, 4>& straight);

} // namespace merovan
