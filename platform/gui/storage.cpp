/*
 * Keeps string key-value pairs loaded from a JSON object file and saves them on a background
 * writer thread. set_string and remove change the values in memory and mark them dirty; flush
 * serialises them into pending_ under the mutex and wakes the writer, which writes the text
 * atomically outside the lock and records success or the error. An unreadable file is moved aside
 * under a timestamped name before anything is written over it; while that move fails, every write
 * fails instead. The destructor flushes, then stops and joins the writer, which finishes a pending
 * write before it returns.
 */
#include "platform/gui/storage.h"

#include "platform/base/atomic_file.h"
#include "platform/logging/log.h"

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

namespace merovan::gui {

namespace {

const logging::Logger log{"merovan::gui"};

} // namespace

Storage::Storage(std::filesystem::path dir, std::string file_name)
    : dir_(std::move(dir)), file_(dir_ / file_name) {
    load();
    // The writer starts after load, so the loaded values and unreadable_pending_ are set before it
    // can read them.
    writer_ = std::thread([this] { run_writer(); });
}

Storage::~Storage() {
    // Flushing before stop_ is set leaves the last changes pending; the writer writes pending text
    // before it checks stop_ and returns.
    flush();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void Storage::load() {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) {
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    boost::system::error_code jerr;
    const boost::json::value doc = boost::json::parse(text.str(), jerr);
    // A read failure, a parse error or a top level that is not an object makes the whole file
    // unreadable; inside an object, values that are not strings are dropped.
    if (!in || jerr || !doc.is_object()) {
        unreadable_reason_ = jerr ? jerr.message() : std::string("not a JSON object");
        set_aside_unreadable();
        return;
    }
    for (const auto& [key, value] : doc.as_object()) {
        if (value.is_string()) {
            values_.emplace(std::string(key), std::string(value.as_string()));
        }
    }
}

bool Storage::set_aside_unreadable() {
    auto kept =
        move_to_new_numbered_file(file_, file_.filename().string() + ".unreadable-" +
                                             utc_file_stamp(std::chrono::system_clock::now()));
    if (!kept) {
        // Writing now would destroy the only copy: the writes wait until the
        // file could be kept.
        log.error("Failed to read the storage file {}: {}; it could not be kept ({}), so nothing "
                  "is saved until it can be",
                  file_.string(), unreadable_reason_, kept.error().message);
        unreadable_pending_ = true;
        return false;
    }
    log.error("Failed to read the storage file {}: {}; kept as {}", file_.string(),
              unreadable_reason_, kept->string());
    unreadable_pending_ = false;
    return true;
}

std::optional<std::string> Storage::get_string(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void Storage::set_string(std::string_view key, std::string value) {
    const auto it = values_.find(key);
    // An equal value leaves dirty_ unset, so no write is queued.
    if (it != values_.end() && it->second == value) {
        return;
    }
    values_.insert_or_assign(std::string(key), std::move(value));
    dirty_ = true;
}

void Storage::remove(std::string_view key) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
        dirty_ = true;
    }
}

void Storage::flush() {
    // failed_ is shared with the writer; after a failed write the next flush serialises and queues
    // the text again even without changes.
    bool retry = false;
    {
        std::lock_guard lock(mutex_);
        retry = failed_;
    }
    if (!dirty_ && !retry) {
        return;
    }
    boost::json::object doc;
    for (const auto& [key, value] : values_) {
        doc[key] = value;
    }
    std::string text = boost::json::serialize(doc);
    text += '\n';
    {
        std::lock_guard lock(mutex_);
        // Text the writer has not taken yet is replaced, so only the newest is written.
        pending_ = std::move(text);
        failed_ = false;
    }
    dirty_ = false;
    wake_.notify_all();
}

void Storage::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !pending_ && !writing_; });
}

std::optional<Error> Storage::last_error() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

void Storage::run_writer() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return pending_.has_value() || stop_; });
        if (pending_) {
            const std::string text = std::move(*pending_);
            pending_.reset();
            writing_ = true;
            lock.unlock();
            Result<void> written;
            // While the unreadable file could not be moved aside, each write first tries the move
            // again and fails if it still cannot.
            if (unreadable_pending_ && !set_aside_unreadable()) {
                written =
                    fail("the unreadable storage file " + file_.string() + " could not be kept");
            } else {
                written = write_file_atomically(file_, text);
            }
            if (!written) {
                log.error("Failed to save the storage file: {}", written.error().message);
            }
            lock.lock();
            writing_ = false;
            if (written) {
                last_error_.reset();
            } else {
                last_error_ = written.error();
                failed_ = true;
            }
            idle_.notify_all();
            continue;
        }
        if (stop_) {
            return;
        }
    }
}

} // namespace merovan::gui
