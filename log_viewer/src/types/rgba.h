#pragma once
// The colour of a search, a saved search and their marks.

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

} // namespace merovan
