#pragma once
// Writing files so that a reader never sees half of one and nothing already
// there is lost: the atomic replacement of a file, new files under numbered
// names that never replace an existing one, and the UTC time stamp those
// names carry.

#include "platform/base/result.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace merovan {

// Replaces `path` with `contents` atomically: a temporary file beside it,
// fsync, rename, fsync of the directory (created when missing). On failure the
// old file stays as it was and no temporary file is left.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents);

// Creates a new file in `dir` named `base`, or `base-2`, `base-3`, ... when
// the name is taken (an existing file is never replaced), readable only by the
// user, with `contents` synced to disk. Gives its path; on failure no partial
// file is left.
Result<std::filesystem::path> write_new_numbered_file(const std::filesystem::path& dir,
                                                      std::string_view base,
                                                      std::string_view contents);

// Renames `from` to `base`, `base-2`, `base-3`, ... in the same directory,
// the first name that is free (an existing file is never replaced). Gives the
// new path; on failure `from` stays where it was.
Result<std::filesystem::path> move_to_new_numbered_file(const std::filesystem::path& from,
                                                        std::string_view base);

// "YYYYMMDDTHHMMSSZ": `time` in UTC, whole seconds, for file names.
std::string utc_file_stamp(std::chrono::system_clock::time_point time);

} // namespace merovan
