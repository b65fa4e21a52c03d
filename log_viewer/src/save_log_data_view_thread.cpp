/*
 * Implements the save file and the save thread. SaveFile wraps a POSIX descriptor that each move
 * hands on and that is closed once. save_rows formats rows chunk by chunk into a buffer and writes
 * it through write_data. start_save_thread runs save_rows on a detached thread that fulfils a
 * promise. Errors become text from errno via the system category.
 */
#include "save_log_data_view_thread.h"

#include "platform/logging/log.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace merovan {

namespace {

const logging::Logger log{"merovan::save_log_data_view"};

// Rows of one chunk are gathered into one buffer and written with one call;
// a few chunks are gathered before a write so that short lines do not cost a
// system call per chunk.
constexpr std::size_t WRITE_BUFFER_BYTES = 64 * 1024;

Error system_error_text(int error) {
    return Error{std::system_category().message(error)};
}

} // namespace

Result<SaveFile> SaveFile::create(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of any program this process starts.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return system_error_text(errno);
    }
    return SaveFile{fd};
}

// The source is left at -1, so its destructor closes nothing.
SaveFile::SaveFile(SaveFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SaveFile& SaveFile::operator=(SaveFile&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before taking over the other's; the self-check keeps a
        // self-move from closing its own file.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SaveFile::~SaveFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<void> SaveFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            // A write interrupted by a signal is retried; a short write only drops the written
            // prefix and loops.
            if (errno == EINTR) {
                continue;
            }
            return system_error_text(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> SaveFile::close() {
    // The descriptor is gone after close() whatever it reports.
    if (::close(std::exchange(fd_, -1)) != 0) {
        return system_error_text(errno);
    }
    return {};
}

Result<void> write_data(SaveFile& file, std::string_view bytes) {
    auto written = file.write_all(bytes);
    if (!written) {
        log.error("Failed to write data: {}", written.error().message);
    }
    return written;
}

Result<void> save_rows(const LogStore& store, const std::string& path, SaveFile file,
                       SaveColumns columns,
                       const std::function<void(std::size_t rows_written)>& after_chunk) {
    // n is fixed here, but the last chunk can reach past it: with n = 250 and 260 rows stored by
    // then, the chunks are 0-100, 100-200 and 200-260.
    const std::size_t n = store.read().size();
    log.info("Saving {} lines to file {}", n, path);

    SavedRowFormatter rows{columns};
    std::string buffer;
    buffer.reserve(WRITE_BUFFER_BYTES + 16 * 1024);
    std::size_t written = 0;
    while (written < n) {
        {
            // The block scope ends the store's read hold before after_chunk and the write run.
            const auto lines = store.read();
            // The store only grows, so this chunk has at least one row.
            const std::size_t end = std::min(written + SAVE_CHUNK_ROWS, lines.size());
            lines.for_range(written, end,
                            [&](std::size_t, const LogData& line) { rows.append(buffer, line); });
            written = end;
        }
        if (after_chunk) {
            after_chunk(written);
        }
        // The buffer is flushed once it reaches 64 KiB, or after the last chunk; an empty store (n
        // = 0) skips the loop and only closes the file.
        if (buffer.size() >= WRITE_BUFFER_BYTES || written >= n) {
            if (auto ok = write_data(file, buffer); !ok) {
                // A failed write returns before close; the file's destructor then closes the
                // descriptor.
                return ok;
            }
            buffer.clear();
        }
    }
    if (auto closed = file.close(); !closed) {
        log.error("Failed to write data: {}", closed.error().message);
        return closed;
    }
    log.info("Done saving to file");
    return {};
}

async::Promise<Result<void>> start_save_thread(std::shared_ptr<const LogStore> store,
                                               std::string path, SaveFile file, SaveColumns columns,
                                               async::RepaintFn repaint) {
    auto [done, outcome] = async::make_promise<Result<void>>();
    // Shared, so that the sender is still here to report a thread that
    // cannot start.
    auto sender = std::make_shared<async::PromiseSender<Result<void>>>(std::move(done));
    try {
        std::thread([sender, store = std::move(store), path = std::move(path),
                     file = std::move(file), columns, repaint = std::move(repaint)]() mutable {
            sender->fulfil(save_rows(*store, path, std::move(file), columns));
            // repaint runs after fulfil, so the frame it wakes can already see the outcome.
            if (repaint) {
                repaint();
            }
        }).detach();
    } catch (const std::system_error& e) {
        log.error("Failed to start saving: {}", e.what());
        sender->fulfil(Error{e.what()});
    }
    return std::move(outcome);
}

} // namespace merovan
