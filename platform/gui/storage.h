#pragma once
// The GUI's per-user key-value storage: string values under string keys, kept
// in one small file (JSON object) in the application's data directory. The
// file is read once when the storage is opened; a file that cannot be read is
// renamed to "<file>.unreadable-<UTC time>" ("-2", "-3", ... when that name
// is taken; an earlier copy is never replaced) and the storage starts empty.
// When the rename fails, an error record says so and nothing is written over
// the file until a later write succeeds in keeping it. flush() hands a snapshot to the storage's
// own writer thread when something changed since the last flush (or the last write failed); the
// writer replaces the file atomically: temporary file, fsync, rename, fsync of
// the directory. Destroying the storage writes what changed and waits for the
// writer. get/set/flush are for one thread (the UI thread); the writer works
// alongside.

#include "platform/base/result.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace merovan::gui {

class Storage {
public:
    // Opens the storage file `file_name` in `dir` (the directory is created
    // at the first write).
    explicit Storage(std::filesystem::path dir, std::string file_name = "storage.json");
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    std::optional<std::string> get_string(std::string_view key) const;
    void set_string(std::string_view key, std::string value);
    void remove(std::string_view key);

    // Hands the current values to the writer when they changed.
    void flush();
    // Waits until every snapshot handed to the writer so far is written (or failed).
    void wait_idle();
    // The error of the last write, if it failed.
    std::optional<Error> last_error() const;

    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& file() const { return file_; }

private:
    void load();
    void run_writer();
    // Renames the unreadable file aside; logs and returns false when it cannot.
    bool set_aside_unreadable();

    std::filesystem::path dir_;
    std::filesystem::path file_;
    std::map<std::string, std::string, std::less<>> values_;
    bool dirty_ = false;
    // An unreadable file still waits to be kept: set by load(), then used by
    // the writer thread only.
    bool unreadable_pending_ = false;
    std::string unreadable_reason_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::string> pending_;
    bool writing_ = false;
    bool stop_ = false;
    bool failed_ = false;
    std::optional<Error> last_error_;
    std::thread writer_;
};

} // namespace merovan::gui
