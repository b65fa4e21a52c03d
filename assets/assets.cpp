/*
 * Exposes byte arrays linked into the executable as read-only spans, pairing each array with its
 * separately declared size so callers get pointer and length together.
 */
#include "assets/assets.h"

extern "C" {
// C linkage keeps these names unmangled so they match the symbols that hold the embedded bytes.
extern const unsigned char merovan_asset_icon_png[];
extern const std::size_t merovan_asset_icon_png_size;
extern const unsigned char merovan_asset_arimo_regular[];
extern const std::size_t merovan_asset_arimo_regular_size;
extern const unsigned char merovan_asset_roboto_mono_regular[];
extern const std::size_t merovan_asset_roboto_mono_regular_size;
}

namespace merovan::assets {

std::span<const unsigned char> icon_png() {
    return {merovan_asset_icon_png, merovan_asset_icon_png_size};
}

std::span<const unsigned char> arimo_regular() {
    return {merovan_asset_arimo_regular, merovan_asset_arimo_regular_size};
}

std::span<const unsigned char> roboto_mono_regular() {
    return {merovan_asset_roboto_mono_regular, merovan_asset_roboto_mono_regular_size};
}

} // namespace merovan::assets
