/*
 * Reads the bound OpenGL framebuffer into an Image with rows top down, counts its distinct RGBA
 * values and writes it as a PNG with stb_image_write.
 */
#include "platform/gui/screenshot.h"

#include <GL/gl.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace merovan::gui {

std::size_t Image::distinct_colors() const {
    std::unordered_set<std::uint32_t> colors;
    // Each pixel's four bytes form one 32-bit key; a trailing partial pixel is skipped.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        std::uint32_t c = 0;
        std::memcpy(&c, &rgba[i], 4);
        colors.insert(c);
    }
    return colors.size();
}

bool Image::write_png(const std::filesystem::path& path) const {
    if (width <= 0 || height <= 0) {
        return false;
    }
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

Image read_framebuffer(int width, int height) {
    Image img;
    if (width <= 0 || height <= 0) {
        return img;
    }
    img.width = width;
    img.height = height;
    const auto row = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> bottom_up(row * static_cast<std::size_t>(height));
    // Alignment 1 keeps rows packed at exactly width * 4 bytes for any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    img.rgba.resize(bottom_up.size());
    // OpenGL returns the lowest row first, so image row y comes from row height - 1 - y.
    for (int y = 0; y < height; ++y) {
        std::memcpy(&img.rgba[static_cast<std::size_t>(y) * row],
                    &bottom_up[static_cast<std::size_t>(height - 1 - y) * row], row);
    }
    return img;
}

} // namespace merovan::gui
