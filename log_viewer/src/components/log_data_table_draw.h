#pragma once
// Small drawing helpers of the log table that the log tab's chips and menus
// share: a marker character as UTF-8 and a search colour as ImGui takes it.

#include "platform/base/utf8.h"
#include "types/rgba.h"

#include <cstdint>
#include <string>

namespace merovan {

// A colour as ImGui draws it (IM_COL32 layout, straight alpha) from the
// premultiplied colour the searches keep.
std::uint32_t to_im_color(Rgba color);

} // namespace merovan
