/*
 * Names and opens the daily log file. day_file_name and next_day_start both cut time at UTC
 * midnight, so next_day_start is the instant at which day_file_name's result changes, and
 * open_day_file opens the named file for appending.
 */
#include "platform/logging/day_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

namespace merovan::logging {

std::string day_file_name(std::chrono::system_clock::time_point time) {
    // system_clock counts from the epoch in UTC, so flooring to days gives UTC midnight:
    // 2024-05-01T23:59Z maps to 2024-05-01.
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
    return fmt::format("merovan.log.{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::chrono::system_clock::time_point next_day_start(std::chrono::system_clock::time_point time) {
    // 2024-05-01T10:00Z gives 2024-05-02T00:00Z; a time exactly at midnight gives the following
    // midnight.
    return std::chrono::floor<std::chrono::days>(time) + std::chrono::days{1};
}

Result<FilePtr> open_day_file(const std::filesystem::path& logs_dir,
                              std::chrono::system_clock::time_point time) {
    const auto path = logs_dir / day_file_name(time);
    // "e": close-on-exec, so no child process inherits the log file.
    if (FilePtr file{std::fopen(path.c_str(), "ae")}) {
        return file;
    }
    std::error_code ec;
    std::filesystem::create_directories(logs_dir, ec);
    if (ec) {
        return fail(fmt::format("Could not create {}: {}", logs_dir.string(), ec.message()));
    }
    if (FilePtr file{std::fopen(path.c_str(), "ae")}) {
        return file;
    }
    // errno is read right after the second fopen, so it describes that failure.
    const std::error_code open_error{errno, std::generic_category()};
    return fail(fmt::format("Could not open {}: {}", path.string(), open_error.message()));
}

} // namespace merovan::logging
