#include "views/log/save/save_log_data_view_thread.h"

#include "platform/logging/log.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace merovan {

namespace {

const logging::Logger log{"merovan::save_log_data_view"};

// Why a path that is not a regular file is refused.
constexpr const char* NOT_A_REGULAR_FILE = "Not a regular file";

Error system_error_text(int error) {
    return Error{std::system_category().message(error)};
}

// Formats rows into a buffer that goes to the file whenever it holds
// SAVE_WRITE_BUFFER_BYTES; a longer message is written straight from the
// store between its columns and its line feed, so the buffer stays small.
class RowWriter {
public:
    RowWriter(SaveFile& file, SaveColumns columns) : file_(file), rows_(columns) {
        buffer_.reserve(2 * SAVE_WRITE_BUFFER_BYTES);
    }

    // Adds the saved-file line of `line`; writes what has gathered when
    // enough has.
    Result<void> add(const LogData& line) {
        const std::string_view message = line.data();
        if (message.size() < SAVE_WRITE_BUFFER_BYTES) {
            rows_.append(buffer_, line);
            return buffer_.size() >= SAVE_WRITE_BUFFER_BYTES ? flush() : Result<void>{};
        }
        rows_.append_columns(buffer_, line);
        if (auto ok = flush(); !ok) {
            return ok;
        }
        if (auto ok = write_data(file_, message); !ok) {
            return ok;
        }
        buffer_.push_back('\n');
        return {};
    }

    // Writes what has gathered.
    Result<void> flush() {
        if (buffer_.empty()) {
            return {};
        }
        auto ok = write_data(file_, buffer_);
        buffer_.clear();
        return ok;
    }

private:
    SaveFile& file_;
    SavedRowFormatter rows_;
    std::string buffer_;
};

} // namespace

Result<SaveFile> SaveFile::create(const std::string& path) {
    // Opening a named pipe for writing waits for a reader; without blocking
    // the open fails at once (ENXIO, as for a socket or an absent device) or
    // gives a descriptor whose kind fstat tells.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno == ENXIO ? Error{NOT_A_REGULAR_FILE} : system_error_text(errno);
    }
    SaveFile file{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return system_error_text(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Error{NOT_A_REGULAR_FILE};
    }
    // Truncated only once it is known to be a regular file.
    if (::ftruncate(fd, 0) != 0) {
        return system_error_text(errno);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return system_error_text(errno);
    }
    return file;
}

SaveFile::SaveFile(SaveFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SaveFile& SaveFile::operator=(SaveFile&& other) noexcept {
    if (this != &other) {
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
    std::size_t n = 0;
    const LogData* last = nullptr; // the store's last line when the save began
    {
        const auto lines = store.read();
        n = lines.size();
        if (n > 0) {
            last = &lines.at(n - 1);
        }
    }
    log.info("Saving {} lines to file {}", n, path);

    RowWriter out{file, columns};
    std::vector<const LogData*> chunk;
    chunk.reserve(SAVE_CHUNK_ROWS);
    // The last line written and its row at the time; none before the first
    // chunk. Lines go in anywhere, so a count of rows written does not tell
    // where to go on.
    const LogData* cursor = nullptr;
    std::size_t cursor_row = 0;
    std::size_t written = 0;
    while (cursor != last) {
        chunk.clear();
        {
            const auto lines = store.read();
            std::size_t from = 0;
            if (cursor != nullptr) {
                const auto at = lines.index_of(*cursor, cursor_row);
                if (!at) {
                    return Error{"the last line written is no longer stored"};
                }
                from = *at + 1;
            }
            // The line that was last at the start lies behind the cursor, so
            // the chunk is never empty.
            lines.for_range(from, from + SAVE_CHUNK_ROWS,
                            [&](std::size_t row, const LogData& line) {
                                if (cursor != last) {
                                    chunk.push_back(&line);
                                    cursor = &line;
                                    cursor_row = row;
                                }
                            });
        }
        // Stored lines do not change and stay while the store lives, so they
        // are read and written with the lock released.
        for (const LogData* line : chunk) {
            if (auto ok = out.add(*line); !ok) {
                return ok;
            }
        }
        written += chunk.size();
        if (after_chunk) {
            after_chunk(written);
        }
    }
    if (auto ok = out.flush(); !ok) {
        return ok;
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
                                               SaveReport report) {
    auto [done, outcome] = async::make_promise<Result<void>>();
    // Shared, so that the sender and the report are still here for a thread
    // that cannot start.
    auto sender = std::make_shared<async::PromiseSender<Result<void>>>(std::move(done));
    auto finish = std::make_shared<SaveReport>(std::move(report));
    try {
        std::thread([sender, finish, store = std::move(store), path = std::move(path),
                     file = std::move(file), columns]() mutable {
            Result<void> saved = save_rows(*store, path, std::move(file), columns);
            if (*finish) {
                (*finish)(saved);
            }
            sender->fulfil(std::move(saved));
        }).detach();
    } catch (const std::system_error& e) {
        log.error("Failed to start saving: {}", e.what());
        const Result<void> failed = Error{e.what()};
        if (*finish) {
            (*finish)(failed);
        }
        sender->fulfil(failed);
    }
    return std::move(outcome);
}

} // namespace merovan
