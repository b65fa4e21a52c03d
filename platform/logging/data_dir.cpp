/*
 * Finds a user's per-application data directory. process_data_dir_inputs gathers $XDG_DATA_HOME,
 * $HOME and the user-database home, resolve_data_dir applies the rule to those values, and
 * user_data_dir chains the two for the running process.
 */
#include "platform/logging/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace merovan::logging {

namespace {

std::optional<std::string> env(const char* name) {
    if (const char* value = std::getenv(name)) {
        return std::string{value};
    }
    return std::nullopt;
}

std::optional<std::string> passwd_home() {
    // sysconf returns -1 when the limit is indeterminate; the buffer then has 16384 bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A lookup error, no entry for the uid, or an empty home all give nullopt.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return std::nullopt;
    }
    return std::string{found->pw_dir};
}

} // namespace

DataDirInputs process_data_dir_inputs() {
    return {env("XDG_DATA_HOME"), env("HOME"), passwd_home()};
}

Result<std::filesystem::path> resolve_data_dir(std::string_view app_name,
                                               const DataDirInputs& inputs) {
    std::optional<std::filesystem::path> home;
    // An empty $HOME counts as unset: HOME="" with passwd home "/home/a" yields
    // "/home/a/.local/share/<app>".
    if (inputs.home && !inputs.home->empty()) {
        home = *inputs.home;
    } else if (inputs.passwd_home && !inputs.passwd_home->empty()) {
        home = *inputs.passwd_home;
    }
    if (!home) {
        return fail("no home directory");
    }
    std::filesystem::path base;
    // A relative XDG_DATA_HOME such as "data" is ignored. A home directory is still required when
    // the variable is absolute, since the check above runs first.
    if (inputs.xdg_data_home && std::filesystem::path{*inputs.xdg_data_home}.is_absolute()) {
        base = *inputs.xdg_data_home;
    } else {
        base = *home / ".local" / "share";
    }
    return base / app_name;
}

Result<std::filesystem::path> user_data_dir(std::string_view app_name) {
    return resolve_data_dir(app_name, process_data_dir_inputs());
}

} // namespace merovan::logging
