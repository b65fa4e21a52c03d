// Keeps the text of an unreadable settings record in a file of its own before
// the first save of the run replaces it in the settings storage.
#include "config/config.h"

#include "platform/base/atomic_file.h"
#include "platform/logging/log.h"

#include <utility>

namespace merovan {
namespace {

const logging::Logger log{"merovan::config"};

} // namespace

Result<std::filesystem::path> write_unreadable_backup(const std::filesystem::path& dir,
                                                      std::string_view text,
                                                      std::chrono::system_clock::time_point now) {
    return write_new_numbered_file(dir, "config.unreadable-" + utc_file_stamp(now), text);
}

UnreadableBackup::UnreadableBackup(std::optional<UnreadableRecord> record)
    : record_(std::move(record)) {}

Result<void> UnreadableBackup::before_save(const std::filesystem::path& storage_dir,
                                           std::chrono::system_clock::time_point now) {
    if (!record_) {
        return {};
    }
    auto path = write_unreadable_backup(storage_dir, record_->text, now);
    if (!path) {
        log.error("Failed to keep the unreadable settings before saving: {}; the stored "
                  "settings are left unchanged",
                  path.error().message);
        return path.error();
    }
    log.error("The stored settings could not be read ({}); the run started with the defaults "
              "and the unreadable text was kept in {}",
              record_->reason, path->string());
    backup_path_ = *path;
    record_.reset();
    return {};
}

} // namespace merovan
