#pragma once
// The window icon: the embedded PNG decoded into 8-bit RGBA pixels.

#include "platform/base/result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace merovan {

struct IconData {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes, rows from the top
};

// Decodes PNG bytes into RGBA; the error carries the decoder's reason.
Result<IconData> decode_icon(std::span<const unsigned char> png);

// The embedded window icon, decoded.
Result<IconData> load_app_icon();

} // namespace merovan
