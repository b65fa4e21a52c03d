#include "components/log_data_table_draw.h"

#include <algorithm>

namespace merovan {

void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::uint32_t to_im_color(Rgba color) {
    auto straight = [&](std::uint8_t channel) -> std::uint32_t {
        if (color.a == 0 || color.a == 255) {
            return channel;
        }
        return std::min<std::uint32_t>(255, (channel * 255u + color.a / 2u) / color.a);
    };
    return straight(color.r) | (straight(color.g) << 8) | (straight(color.b) << 16) |
           (static_cast<std::uint32_t>(color.a) << 24);
}

} // namespace merovan
