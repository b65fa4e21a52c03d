/*
 * Provides atomic replacement of a file, new files and renames under numbered names that never
 * replace an existing one, and a UTC stamp for such names. Both write paths open an Fd, which
 * closes on scope exit, and pass it to write_sync_close, which writes everything, fsyncs and
 * closes. After each successful rename or creation, sync_directory fsyncs the parent directory.
 * Candidate names come from numbered and are tried in order from 1 to MAX_NAME_TRIES. Errors
 * become Error values whose text comes from errno, and a partly written file is unlinked before
 * returning.
 */
#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

namespace merovan {

namespace {

namespace fs = std::filesystem;

// More names than anyone collects of one base.
constexpr int MAX_NAME_TRIES = 1000;

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::string failure(std::string_view what, const fs::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + errno_text(err);
}

// An open file descriptor, closed when it goes.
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
    // Closes now; false when close reports an error.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// Writes all of `contents`, syncs and closes; errno tells why when false.
bool write_sync_close(Fd& fd, std::string_view contents) {
    // Each pass drops only the bytes actually written, so short writes loop. EINTR retries, and a
    // zero return is turned into EIO so the caller still finds a meaningful errno.
    while (!contents.empty()) {
        const ssize_t n = ::write(fd.get(), contents.data(), contents.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(n));
    }
    // fsync comes before close so the data is on disk before any rename or return. close() resets
    // fd_ to -1, so the destructor does not close a second time.
    return ::fsync(fd.get()) == 0 && fd.close();
}

// The rename itself reaches the disk with its directory.
void sync_directory(const fs::path& dir) {
    // The sync is best effort: a directory that cannot be opened is skipped, and fsync's result is
    // ignored.
    const Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() >= 0) {
        ::fsync(dir_fd.get());
    }
}

// With base "a.txt", n 1 gives dir/a.txt and n 3 gives dir/a.txt-3.
fs::path numbered(const fs::path& dir, std::string_view base, int n) {
    std::string name(base);
    if (n > 1) {
        name += "-" + std::to_string(n);
    }
    return dir / name;
}

// Renames without replacing: EEXIST when `to` exists.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL or ENOSYS means the flag is unsupported. Every other error, EEXIST included, goes
    // back to the caller unchanged.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without RENAME_NOREPLACE: a hard link fails on an
    // existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    // When the source cannot be unlinked, the new link is removed again so `from` keeps its only
    // name, and the unlink's errno is returned.
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

fs::path directory_of(const fs::path& path) {
    // A bare name such as "notes" has an empty parent, so "." is used instead for creating and
    // syncing the directory.
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

} // namespace

Result<void> write_file_atomically(const fs::path& path, std::string_view contents) {
    const fs::path dir = directory_of(path);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return fail("cannot create " + dir.string() + ": " + ec.message());
    }
    fs::path tmp = path;
    // A path "cfg" gets the temporary name "cfg.tmp.<pid>" in the same directory, so the rename
    // never crosses file systems.
    tmp += ".tmp." + std::to_string(::getpid());
    {
        Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            return fail(failure("cannot create", tmp, errno));
        }
        if (!write_sync_close(fd, contents)) {
            // The Error is built before unlink runs, so errno still describes the failed write.
            const Error e = fail(failure("cannot write", tmp, errno));
            ::unlink(tmp.c_str());
            return e;
        }
    }
    // rename replaces the target atomically: a reader sees either the old contents or the new,
    // never a mix.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const Error e = fail(failure("cannot replace", path, errno));
        ::unlink(tmp.c_str());
        return e;
    }
    sync_directory(dir);
    return {};
}

Result<fs::path> write_new_numbered_file(const fs::path& dir, std::string_view base,
                                         std::string_view contents) {
    for (int n = 1; n <= MAX_NAME_TRIES; ++n) {
        const fs::path path = numbered(dir, base, n);
        // O_EXCL: an existing file is never replaced.
        Fd fd{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (fd.get() < 0) {
            // Only a taken name moves on to the next number; any other open failure ends the
            // search at once.
            if (errno == EEXIST) {
                continue;
            }
            return fail(failure("cannot create", path, errno));
        }
        if (!write_sync_close(fd, contents)) {
            const Error e = fail(failure("cannot write", path, errno));
            ::unlink(path.c_str()); // a partial copy would look like a good one
            return e;
        }
        sync_directory(dir);
        return path;
    }
    return fail("no free name for " + std::string(base) + " in " + dir.string());
}

Result<fs::path> move_to_new_numbered_file(const fs::path& from, std::string_view base) {
    const fs::path dir = directory_of(from);
    for (int n = 1; n <= MAX_NAME_TRIES; ++n) {
        const fs::path to = numbered(dir, base, n);
        const int err = rename_no_replace(from, to);
        if (err == 0) {
            sync_directory(dir);
            return to;
        }
        if (err != EEXIST) {
            return fail("cannot rename " + from.string() + " to " + to.string() + ": " +
                        errno_text(err));
        }
    }
    return fail("no free name for " + std::string(base) + " in " + dir.string());
}

std::string utc_file_stamp(std::chrono::system_clock::time_point time) {
    // Flooring to whole seconds first means a time 0.9 s past a second is stamped with that
    // second.
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    // The stamp is 16 characters, so 32 bytes always suffice. strftime returns the length without
    // the NUL.
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text, n);
}

} // namespace merovan
