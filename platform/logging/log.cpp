// The record path every module uses: filter, format on the calling thread,
// queue for the writer; and LogCapture for tests.
#include "platform/logging/log.h"

#include "platform/logging/pipeline.h"
#include "platform/logging/record.h"

#include <algorithm>

namespace merovan::logging {

Core& core() {
    // Deliberately never destroyed: threads that are not joined (a save or
    // the version check) may still write records while the process exits.
    static Core* const instance = new Core(); // NOLINT(cppcoreguidelines-owning-memory)
    return *instance;
}

void install(std::shared_ptr<const Pipeline> pipeline) {
    auto& c = core();
    const std::lock_guard lock(c.mutex);
    // The bound comes from the new filter. The mutex serialises install and uninstall calls
    // against each other.
    c.max_level.store(pipeline->filter.max_level(), std::memory_order_relaxed);
    c.pipeline.store(pipeline.get(), std::memory_order_release);
    // Keeping the shared_ptr leaves a replaced pipeline alive, so a raw pointer another thread has
    // loaded stays usable.
    c.retained.push_back(std::move(pipeline));
}

void uninstall(const Pipeline* pipeline) {
    auto& c = core();
    const std::lock_guard lock(c.mutex);
    auto expected = pipeline;
    // Clears only when `pipeline` is still the installed one; a pipeline installed since is left
    // alone. A bound of 0 rejects every level, since levels start at 1.
    if (c.pipeline.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
        c.max_level.store(0, std::memory_order_relaxed);
    }
}

bool enabled(Level level, std::string_view target) {
    auto& c = core();
    // While a capture is active every record is enabled, so Logger formats it and write() can copy
    // it whatever the filter says.
    if (c.captures.load(std::memory_order_acquire) > 0) {
        return true;
    }
    // A cheap test before loading the pipeline and scanning its targets.
    if (static_cast<int>(level) > c.max_level.load(std::memory_order_relaxed)) {
        return false;
    }
    const auto* pipeline = c.pipeline.load(std::memory_order_acquire);
    return pipeline != nullptr && pipeline->filter.admits(level, target);
}

void write(Level level, std::string_view target, std::string message) {
    auto& c = core();
    if (c.captures.load(std::memory_order_acquire) > 0) {
        const std::lock_guard lock(c.mutex);
        // The counter is read without the lock, so the capture is checked again under it.
        if (c.capture) {
            c.capture->push_back({level, std::string{target}, message});
        }
    }
    const auto* pipeline = c.pipeline.load(std::memory_order_acquire);
    // The filter is applied here again because an active capture makes enabled() let every record
    // through.
    if (pipeline == nullptr || !pipeline->filter.admits(level, target)) {
        return;
    }
    // The record is formatted on the calling thread; the queue receives finished text.
    pipeline->queue->try_push(
        format_record(pipeline->clock(), level, thread_number(), target, message));
}

LogCapture::LogCapture() {
    auto& c = core();
    const std::lock_guard lock(c.mutex);
    c.capture.emplace();
    c.captures.fetch_add(1, std::memory_order_release);
}

LogCapture::~LogCapture() {
    auto& c = core();
    const std::lock_guard lock(c.mutex);
    c.capture.reset();
    c.captures.fetch_sub(1, std::memory_order_release);
}

std::vector<CapturedRecord> LogCapture::records() const {
    auto& c = core();
    const std::lock_guard lock(c.mutex);
    // A copy is returned under the lock, so callers can inspect it while other threads keep
    // writing.
    return c.capture ? *c.capture : std::vector<CapturedRecord>{};
}

std::size_t LogCapture::count(Level level, std::string_view message) const {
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
