#include "platform/gui/storage.h"

#include "platform/logging/log.h"

#include <boost/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace merovan::gui {

namespace {

const logging::Logger log{"merovan::gui"};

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
    // Closes now and reports the error close gives.
    int close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

std::string errno_text(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

} // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents) {
    namespace fs = std::filesystem;
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return fail("cannot create " + dir.string() + ": " + ec.message());
    }
    fs::path tmp = path;
    tmp += ".tmp." + std::to_string(::getpid());
    {
        Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            return fail(errno_text("cannot create", tmp));
        }
        const char* p = contents.data();
        std::size_t left = contents.size();
        while (left > 0) {
            const ssize_t n = ::write(fd.get(), p, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const Error e = fail(errno_text("cannot write", tmp));
                ::unlink(tmp.c_str());
                return e;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        if (::fsync(fd.get()) != 0 || fd.close() != 0) {
            const Error e = fail(errno_text("cannot write", tmp));
            ::unlink(tmp.c_str());
            return e;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const Error e = fail(errno_text("cannot replace", path));
        ::unlink(tmp.c_str());
        return e;
    }
    // The rename itself reaches the disk with the directory.
    Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() >= 0) {
        ::fsync(dir_fd.get());
    }
    return {};
}

Storage::Storage(std::filesystem::path dir, std::string file_name)
    : dir_(std::move(dir)), file_(dir_ / file_name) {
    load();
    writer_ = std::thread([this] { run_writer(); });
}

Storage::~Storage() {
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
    if (!in || jerr || !doc.is_object()) {
        std::filesystem::path aside = file_;
        aside += ".unreadable";
        std::filesystem::rename(file_, aside, ec);
        log.error("Failed to read the storage file {}: {}; kept as {}", file_.string(),
                  jerr ? jerr.message() : std::string("not a JSON object"), aside.string());
        return;
    }
    for (const auto& [key, value] : doc.as_object()) {
        if (value.is_string()) {
            values_.emplace(std::string(key), std::string(value.as_string()));
        }
    }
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
            const Result<void> written = write_file_atomically(file_, text);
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
