/*
 * Checks that the bytes compiled into the program match the files in the source tree's assets
 * folder. It also checks that the embedded icon's PNG header gives the expected size and pixel
 * format.
 */
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_file(const std::string& relative) {
    std::ifstream in(std::string{MEROVAN_SOURCE_DIR} + "/assets/" + relative, std::ios::binary);
    // A missing file yields an empty vector, which the test below turns into a failure naming the
    // file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct EmbeddedCase {
    const char* file;
    std::span<const unsigned char> (*bytes)();
};

} // namespace

TEST(Assets, EmbeddedBytesEqualTheFiles) {
    const EmbeddedCase cases[] = {
        {"icon.png", merovan::assets::icon_png},
        {"fonts/Arimo-Regular.ttf", merovan::assets::arimo_regular},
        {"fonts/RobotoMono-Regular.ttf", merovan::assets::roboto_mono_regular},
    };
    for (const auto& c : cases) {
        const auto expected = read_file(c.file);
        const auto embedded = c.bytes();
        ASSERT_FALSE(expected.empty()) << c.file;
        // The four-iterator form of equal also fails when the lengths differ.
        EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), expected.begin(), expected.end()))
            << c.file;
    }
}

TEST(Assets, IconIsA128PixelRgbaPng) {
    const auto png = merovan::assets::icon_png();
    // 33 bytes cover the 8-byte signature and the whole first chunk: 4 bytes of length, 4 of type,
    // 13 of header data and 4 of checksum.
    ASSERT_GT(png.size(), 33U);
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    // Reads four bytes as a big-endian number, which is PNG's byte order.
    auto be32 = [&](std::size_t at) {
        return (png[at] << 24U) | (png[at + 1] << 16U) | (png[at + 2] << 8U) | png[at + 3];
    };
    EXPECT_EQ(be32(16), 128U); // width
    EXPECT_EQ(be32(20), 128U); // height
    EXPECT_EQ(png[24], 8);     // bit depth
    EXPECT_EQ(png[25], 6);     // colour type: RGBA
}
