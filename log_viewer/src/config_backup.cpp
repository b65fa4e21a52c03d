// Keeps the text of an unreadable settings record in a file of its own before
// the first save of the run replaces it in the settings storage.
#include "config.h"

#include "platform/logging/log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace merovan {
namespace {

const logging::Logger log{"merovan::config"};

// Tries more names than a user could plausibly collect in one second.
constexpr int MAX_NAME_TRIES = 1000;

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

Result<void> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno_text(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

Result<std::filesystem::path> write_unreadable_backup(const std::filesystem::path& dir,
                                                      std::string_view text,
                                                      std::chrono::system_clock::time_point now) {
    const std::string base = fmt::format("config.unreadable-{:%Y%m%dT%H%M%SZ}",
                                         std::chrono::floor<std::chrono::seconds>(now));
    for (int n = 1; n <= MAX_NAME_TRIES; ++n) {
        const auto path = dir / (n == 1 ? base : fmt::format("{}-{}", base, n));
        // O_EXCL: an existing file, an earlier backup included, is never replaced.
        Fd fd{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (fd.get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return fail(fmt::format("cannot create {}: {}", path.string(), errno_text(errno)));
        }
        auto written = write_all(fd.get(), text);
        if (written && ::fsync(fd.get()) != 0) {
            written = fail(errno_text(errno));
        }
        if (written && !fd.close()) {
            written = fail(errno_text(errno));
        }
        if (!written) {
            ::unlink(path.c_str()); // a partial copy would look like a good one
            return fail(fmt::format("cannot write {}: {}", path.string(), written.error().message));
        }
        return path;
    }
    return fail(fmt::format("no free backup name for {} in {}", base, dir.string()));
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
