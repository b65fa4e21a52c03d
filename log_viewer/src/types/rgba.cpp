/*
 * Converts between the stored premultiplied colour bytes and the picker's straight 0..1
 * components.
 */
#include "types/rgba.h"

#include <algorithm>
#include <cmath>

namespace merovan {

namespace {

// A picker component held within 0..1 (NaN as 0).
float held(float unit) {
    return std::isnan(unit) ? 0.0f : std::clamp(unit, 0.0f, 1.0f);
}

std::uint8_t nearest_byte(float value) {
    return static_cast<std::uint8_t>(std::lround(value));
}

} // namespace

std::array<float, 4> straight_color(Rgba color) {
    const auto unit = [&](std::uint8_t channel) -> float {
        // Alpha 0 leaves nothing to divide by and alpha 255 leaves the bytes unchanged, so both
        // divide by 255; otherwise r = 64 with a = 128 reads 0.5.
        if (color.a == 0 || color.a == 255) {
            return static_cast<float>(channel) / 255.0f;
        }
        return std::min(1.0f, static_cast<float>(channel) / static_cast<float>(color.a));
    };
    return {unit(color.r), unit(color.g), unit(color.b), static_cast<float>(color.a) / 255.0f};
}

Rgba premultiplied_color(const std::array<float, 4>& straight) {
    const std::uint8_t a = nearest_byte(held(straight[3]) * 255.0f);
    const auto channel = [&](float unit) {
        // One rounding only: straight 0.5 with alpha byte 128 gives lround(64.0) = 64.
        return nearest_byte(held(unit) * static_cast<float>(a));
    };
    return Rgba{channel(straight[0]), channel(straight[1]), channel(straight[2]), a};
}

} // namespace merovan
