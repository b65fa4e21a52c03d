#pragma once
// The files compiled into the executable: the window icon and the two fonts.

#include <cstddef>
#include <span>

namespace merovan::assets {

// The 128 x 128 RGBA window icon, PNG encoded.
std::span<const unsigned char> icon_png();
// Arimo Regular, the proportional font (TrueType).
std::span<const unsigned char> arimo_regular();
// Roboto Mono Regular, the monospace font (TrueType).
std::span<const unsigned char> roboto_mono_regular();

} // namespace merovan::assets
