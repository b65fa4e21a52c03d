/*
 * Decodes the embedded PNG into an IconData, using stb_image compiled into this file as a static,
 * PNG-only decoder. The pixels are copied out of the decoder's buffer, and that buffer is freed on
 * every path.
 */
#include "main/app_icon.h"

#include "assets/assets.h"

#include <climits>

// The decoder's functions stay private to this file, so no other user of stb
// in the program can collide with them.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <memory>

namespace merovan {

Result<IconData> decode_icon(std::span<const unsigned char> png) {
    // stb takes the length as an int, so a longer span could not pass through the cast below.
    if (png.size() > static_cast<std::size_t>(INT_MAX)) {
        return fail("image too large");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 4 components makes stb return RGBA whatever the file stores, while channels gets
    // the file's own count. The unique_ptr releases the buffer with stbi_image_free on both
    // returns.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels,
                              4),
        stbi_image_free);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return fail(reason != nullptr ? reason : "unknown image decoding error");
    }
    IconData icon;
    icon.width = width;
    icon.height = height;
    // The product is formed in size_t. For example, a 32 by 32 icon gives 32 * 32 * 4 = 4096
    // bytes.
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    icon.rgba.assign(pixels.get(), pixels.get() + bytes);
    return icon;
}

Result<IconData> load_app_icon() {
    return decode_icon(assets::icon_png());
}

} // namespace merovan
