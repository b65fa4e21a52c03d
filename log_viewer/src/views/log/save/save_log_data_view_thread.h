#pragma once
// Writing a log tab's stored lines to a file, away from the UI thread. The
// file is created on the UI thread (right after the save dialog), the rows are
// written by a save-to-file thread that takes the store's rows in chunks of at
// most SAVE_CHUNK_ROWS, one short hold of the store's read lock per chunk, and
// formats and writes them after the lock is released, so the line worker can
// store new lines between two chunks:
//
//   auto file = SaveFile::create(path);                  // UI thread
//   if (!file) { log "Failed to write file: " ...; return; }
//   async::Promise<Result<void>> done =
//       start_save_thread(store, path, std::move(*file), columns, report);
//
// The file holds the lines that were stored when the save began, each once and
// in store order; lines stored meanwhile between the last line written and the
// end are written too, lines stored in front of it are not. A save stops at
// its first failed write: "Failed to write data: " + the system's error is
// logged once and the outcome carries the error.

#include "kube_svc/store/log_store.h"
#include "views/log/save/save_log_data_view_format.h"

#include "platform/async/promise.h"
#include "platform/base/result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace merovan {

// The most rows a save takes under one hold of the store's read lock.
inline constexpr std::size_t SAVE_CHUNK_ROWS = 100;
// A save gathers rows into a buffer of about this size before each write;
// messages this long or longer are written straight from the store instead of
// being copied into it, so a save costs about this much memory whatever the
// length of its lines.
inline constexpr std::size_t SAVE_WRITE_BUFFER_BYTES = 64 * 1024;

// A file opened for writing a save; closed when it goes away.
class SaveFile {
public:
    // Creates the file at `path` as given (an existing file is truncated, a new
    // one gets mode 0666 less the umask), close-on-exec. The error carries the
    // system's text; anything but a regular file (a folder, a named pipe, a
    // device) is refused with "Not a regular file", and a named pipe without
    // reader does not make the caller wait.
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
// rows (n), logs "Saving n lines to file <path>", writes the rows from row 0
// in chunks until the row that was last at the start is written, closes the
// file and logs "Done saving to file". Each chunk goes on behind the last line
// written, found again by its identity (lines stored in front of it meanwhile
// push it up). Stops at the first failed write or close and returns its error.
// `after_chunk`, when given, is called with the rows written so far after
// each chunk, once the store's lock is released. The store must live until
// the call returns.
Result<void> save_rows(const LogStore& store, const std::string& path, SaveFile file,
                       SaveColumns columns,
                       const std::function<void(std::size_t rows_written)>& after_chunk = {});

// What a save thread does with its outcome as it ends, on that thread.
using SaveReport = std::function<void(const Result<void>& outcome)>;

// Runs save_rows on a new detached thread (never waited for) that keeps the
// store alive until it ends; `report` (when given) is called with the outcome,
// then the promise gets it. When no thread can be started both get the error
// at once, on the calling thread.
async::Promise<Result<void>> start_save_thread(std::shared_ptr<const LogStore> store,
                                               std::string path, SaveFile file, SaveColumns columns,
                                               SaveReport report = {});

} // namespace merovan
