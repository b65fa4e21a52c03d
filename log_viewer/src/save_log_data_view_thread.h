#pragma once
// Writing a log tab's stored lines to a file, away from the UI thread. The
// file is created on the UI thread (right after the save dialog), the rows are
// written by a save-to-file thread that reads the store in chunks of at most
// SAVE_CHUNK_ROWS rows, one hold of the store's read lock per chunk, so the
// line worker can store new lines between two chunks:
//
//   auto file = SaveFile::create(path);                  // UI thread
//   if (!file) { log "Failed to write file: " ...; return; }
//   async::Promise<Result<void>> done =
//       start_save_thread(store, path, std::move(*file), columns);
//   if (const Result<void>* r = done.poll(); r && !r->ok()) { ... }   // each frame
//
// A save stops at its first failed write: "Failed to write data: " + the
// system's error is logged once and the outcome carries the error.

#include "kube_svc/store/log_store.h"
#include "save_log_data_view_format.h"

#include "platform/async/promise.h"
#include "platform/async/repaint.h"
#include "platform/base/result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace merovan {

// The most rows a save writes under one hold of the store's read lock.
inline constexpr std::size_t SAVE_CHUNK_ROWS = 100;

// A file opened for writing a save; closed when it goes away.
class SaveFile {
public:
    // Creates the file at `path` as given (an existing file is truncated, a new
    // one gets mode 0666 less the umask); the error carries the system's text.
    static Result<SaveFile> create(const std::string& path);

    SaveFile(SaveFile&& other) noexcept;
    SaveFile& operator=(SaveFile&& other) noexcept;
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;
    ~SaveFile();

    // Writes all of `bytes`, retrying short writes; the system's error text on
    // failure (what was written before stays in the file).
    Result<void> write_all(std::string_view bytes);
    // Closes the file; a failure the system reports only now (a delayed write
    // error) is an error too.
    Result<void> close();

private:
    explicit SaveFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Writes `bytes` to `file`; on failure logs "Failed to write data: " + the
// system's error text and returns that error.
Result<void> write_data(SaveFile& file, std::string_view bytes);

// The save-to-file thread's work, on the calling thread: counts the stored
// rows (n), logs "Saving n lines to file <path>", writes rows from row 0 in
// chunks until at least n are written, closes the file and logs "Done saving
// to file". Stops at the first failed write or close and returns its error.
// `after_chunk`, when given, is called with the rows written so far after
// each chunk, once the store's lock is released.
Result<void> save_rows(const LogStore& store, const std::string& path, SaveFile file,
                       SaveColumns columns,
                       const std::function<void(std::size_t rows_written)>& after_chunk = {});

// Runs save_rows on a new detached thread (never waited for) that keeps the
// store alive until it ends; the promise gets its outcome, then `repaint` (when
// given) is called. When no thread can be started the promise is fulfilled at
// once with the error.
async::Promise<Result<void>> start_save_thread(std::shared_ptr<const LogStore> store,
                                               std::string path, SaveFile file, SaveColumns columns,
                                               async::RepaintFn repaint = {});

} // namespace merovan
