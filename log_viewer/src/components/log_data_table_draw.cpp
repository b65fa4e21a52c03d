/*
 * Unpremultiplies a search colour into ImGui's packed layout, with red in the low byte and alpha
 * in the high byte.
 */
#include "components/log_data_table_draw.h"
#include "platform/base/utf8.h"

#include <algorithm>

namespace merovan {

std::uint32_t to_im_color(Rgba color) {
    auto straight = [&](std::uint8_t channel) -> std::uint32_t {
        if (color.a == 0 || color.a == 255) {
            return channel;
        }
        // This rounds to the nearest value, so channel 64 at alpha 128 gives (16320 + 64) / 128 =
        // 128.
        return std::min<std::uint32_t>(255, (channel * 255u + color.a / 2u) / color.a);
    };
    return straight(color.r) | (straight(color.g) << 8) | (straight(color.b) << 16) |
           (static_cast<std::uint32_t>(color.a) << 24);
}

} // namespace merovan
