/*
 * Table-driven checks of how resolve_data_dir picks the program's data directory from three
 * optional inputs. Each case is named after the rule it shows and gives either the exact expected
 * path or nullopt when resolution must fail.
 */
#include "platform/logging/data_dir.h"

#include <gtest/gtest.h>

namespace merovan::logging {
namespace {

struct DirCase {
    const char* name;
    DataDirInputs inputs;
    std::optional<std::string> expected; // nullopt: no data directory
};

class DataDirTable : public ::testing::TestWithParam<DirCase> {};

// A case with no expected path only needs a failed result; otherwise the result must be ok and its
// string must match exactly, with the program name appended.
TEST_P(DataDirTable, FollowsTheBaseDirectoryRules) {
    const auto& c = GetParam();
    const auto dir = resolve_data_dir("merovan", c.inputs);
    if (c.expected) {
        ASSERT_TRUE(dir.ok()) << dir.error().message;
        EXPECT_EQ(dir->string(), *c.expected);
    } else {
        EXPECT_FALSE(dir.ok());
    }
}

// Inputs are, in order, an XDG data value, HOME, and a home from the user database. An absolute
// XDG value is used only when some home exists. A relative or empty one falls back to .local/share
// under HOME, then under the user-database home.
INSTANTIATE_TEST_SUITE_P(
    Rules, DataDirTable,
    ::testing::Values(
        DirCase{"absolute_xdg", {"/data/xdg", "/home/u", "/home/pw"}, "/data/xdg/merovan"},
        DirCase{"relative_xdg_ignored",
                {"rel/xdg", "/home/u", "/home/pw"},
                "/home/u/.local/share/merovan"},
        DirCase{"empty_xdg_ignored", {"", "/home/u", std::nullopt}, "/home/u/.local/share/merovan"},
        DirCase{"home_unset_uses_user_database",
                {std::nullopt, std::nullopt, "/home/pw"},
                "/home/pw/.local/share/merovan"},
        DirCase{"home_empty_uses_user_database",
                {std::nullopt, "", "/home/pw"},
                "/home/pw/.local/share/merovan"},
        DirCase{"no_home_no_data_dir", {std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        DirCase{"no_home_even_with_absolute_xdg", {"/data/xdg", "", std::nullopt}, std::nullopt}),
    [](const auto& param_info) { return std::string{param_info.param.name}; });

} // namespace
} // namespace merovan::logging
