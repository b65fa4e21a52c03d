/*
 * Checks that the program reports its own version as 0.3.3.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(Version, IsTheProgramsOwn) {
    // The notifier tests expect this same value as the current version.
    EXPECT_EQ(std::string_view{merovan::program_version()}, "0.3.3");
}
