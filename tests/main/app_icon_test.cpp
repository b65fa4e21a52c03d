/*
 * Checks that the embedded application icon decodes to 128 by 128 pixels of four bytes each. It
 * also checks that decode_icon fails with a non-empty reason for bytes that are not a PNG, and
 * fails for empty input.
 */
#include "main/app_icon.h"

#include <gtest/gtest.h>

#include <array>

namespace merovan {
namespace {

TEST(AppIcon, TheEmbeddedIconDecodesTo128SquareRgba) {
    const Result<IconData> icon = load_app_icon();
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_EQ(icon->width, 128);
    EXPECT_EQ(icon->height, 128);
    EXPECT_EQ(icon->rgba.size(), 128u * 128u * 4u);
}

TEST(AppIcon, BytesThatAreNoPngGiveTheDecodersReason) {
    const std::array<unsigned char, 16> junk{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    const Result<IconData> icon = decode_icon(junk);
    ASSERT_FALSE(icon);
    EXPECT_FALSE(icon.error().message.empty());

    const Result<IconData> empty = decode_icon({});
    EXPECT_FALSE(empty);
}

} // namespace
} // namespace merovan
