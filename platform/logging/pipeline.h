#pragma once
// Internal to the logging layer: the installed pipeline that every record
// passes through (filter, clock, queue) and the process-wide state behind
// enabled(), write() and LogCapture.

#include "platform/logging/filter.h"
#include "platform/logging/record_queue.h"
#include "platform/logging/setup.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace merovan::logging {

struct Pipeline {
    LevelFilter filter;
    LogConfig::Clock clock;
    std::shared_ptr<RecordQueue> queue;
};

struct Core {
    std::atomic<const Pipeline*> pipeline{nullptr};
    std::atomic<int> max_level{0}; // of the installed filter: a quick rejection
    std::atomic<int> captures{0};

    std::mutex mutex; // guards the two below
    // Every pipeline ever installed stays alive, so a thread that has just
    // loaded the pointer can go on using it while another thread shuts down.
    std::vector<std::shared_ptr<const Pipeline>> retained;
    std::optional<std::vector<CapturedRecord>> capture;
};

// The process-wide state; it is never destroyed, so threads that still log
// while the process exits find it intact.
Core& core();

// Makes `pipeline` the one every record goes through.
void install(std::shared_ptr<const Pipeline> pipeline);

// Removes `pipeline` when it is the installed one: records are discarded.
void uninstall(const Pipeline* pipeline);

} // namespace merovan::logging
