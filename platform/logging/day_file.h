#pragma once
// The daily log files: "merovan.log.YYYY-MM-DD" by UTC date in the logs
// folder, opened for appending.

#include "platform/base/result.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace merovan::logging {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The file name for the UTC day of `time`, e.g. "merovan.log.2024-05-01".
std::string day_file_name(std::chrono::system_clock::time_point time);

// The start of the UTC day after the one of `time`.
std::chrono::system_clock::time_point next_day_start(std::chrono::system_clock::time_point time);

// Opens (appending, creating) the day's file in `logs_dir`; when that fails,
// creates the folder with its missing parents and tries once more.
Result<FilePtr> open_day_file(const std::filesystem::path& logs_dir,
                              std::chrono::system_clock::time_point time);

} // namespace merovan::logging
