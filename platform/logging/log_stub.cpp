// Placeholder behind log.h until the writer thread lands: errors go to
// standard error, and LogCapture works as specified.
#include "platform/logging/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace merovan::logging {
namespace {

// Guards `capture`; enabled(), write() and each LogCapture member take it on every call.
std::mutex capture_mutex;
std::vector<CapturedRecord>* capture = nullptr;

} // namespace

bool enabled(Level level, std::string_view /*target*/) {
    const std::lock_guard lock(capture_mutex);
    // The target is ignored: without a capture only Error records pass, with one every record
    // does.
    return capture != nullptr || level == Level::Error;
}

void write(Level level, std::string_view target, std::string message) {
    const std::lock_guard lock(capture_mutex);
    if (level == Level::Error) {
        // "%.*s" with the size prints the target, which as a string_view need not end in a NUL.
        std::fprintf(stderr, "ERROR %.*s: %s\n", static_cast<int>(target.size()), target.data(),
                     message.c_str());
    }
    if (capture != nullptr) {
        // The message is moved only after fprintf has used it.
        capture->push_back({level, std::string{target}, std::move(message)});
    }
}

LogCapture::LogCapture() {
    const std::lock_guard lock(capture_mutex);
    // Records written from here on are collected in this vector until the destructor frees it.
    capture = new std::vector<CapturedRecord>(); // NOLINT: replaced with the real writer
}

LogCapture::~LogCapture() {
    const std::lock_guard lock(capture_mutex);
    delete capture; // NOLINT
    capture = nullptr;
}

std::vector<CapturedRecord> LogCapture::records() const {
    const std::lock_guard lock(capture_mutex);
    return *capture;
}

std::size_t LogCapture::count(Level level, std::string_view message) const {
    // records() copies under the lock, so the count works on a snapshot without holding it.
    const auto all = records();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& r) {
        return r.level == level && r.message == message;
    }));
}

bool LogCapture::has_prefix(Level level, std::string_view prefix) const {
    const auto all = records();
    return std::any_of(all.begin(), all.end(), [&](const auto& r) {
        return r.level == level && std::string_view{r.message}.starts_with(prefix);
    });
}

} // namespace merovan::logging
