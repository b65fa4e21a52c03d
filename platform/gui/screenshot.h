#pragma once
// Reading back what the window drew: the pixels of the current OpenGL
// framebuffer (call from App::post_rendering, before the frame is shown), and
// writing them as a PNG file.

#include <cstddef>
#include <filesystem>
#include <vector>

namespace merovan::gui {

// RGBA pixels, rows top down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    // How many different colours the image holds (a blank image has one).
    std::size_t distinct_colors() const;
    bool write_png(const std::filesystem::path& path) const;
};

// The pixels of the bound framebuffer, width x height from its lower-left corner.
Image read_framebuffer(int width, int height);

} // namespace merovan::gui
