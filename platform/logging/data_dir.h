#pragma once
// The per-user data directory of an application, after the XDG base-directory
// rules: $XDG_DATA_HOME/<app> when XDG_DATA_HOME is an absolute path, else
// <home>/.local/share/<app>. The home directory is $HOME when set and not
// empty, else the current user's entry in the user database; without a home
// directory there is no data directory.

#include "platform/base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace merovan::logging {

// What the lookup reads, so the rule can be applied to given values.
struct DataDirInputs {
    std::optional<std::string> xdg_data_home; // the variable's value, if set
    std::optional<std::string> home;          // $HOME, if set
    std::optional<std::string> passwd_home;   // the user database's home, if any
};

// The inputs of the running process: its environment and user database.
DataDirInputs process_data_dir_inputs();

// Applies the rule to `inputs`; fails when there is no home directory.
Result<std::filesystem::path> resolve_data_dir(std::string_view app_name,
                                               const DataDirInputs& inputs);

// The data directory of `app_name` for the current user (not created here).
Result<std::filesystem::path> user_data_dir(std::string_view app_name);

} // namespace merovan::logging
