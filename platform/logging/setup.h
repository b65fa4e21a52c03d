#pragma once
// Setting the diagnostic log up at start and stopping it at exit.
//
//   auto log_writer = merovan::logging::init();
//   if (!log_writer) std::fprintf(stderr, "Failed to init logger: %s\n", ...);
//   ... run ...
//   if (log_writer) log_writer->shutdown();

#include "platform/base/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace merovan::logging {

struct Pipeline;
class RecordQueue;

// What init() works from; the program's values come from init() without
// arguments, tests give their own (folder, filter text, clock).
struct LogConfig {
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    std::filesystem::path logs_dir;    // folder of the daily files
    std::optional<std::string> filter; // the filter variable's value; nullopt: unset
    Clock clock = [] { return std::chrono::system_clock::now(); }; // thread-safe
    // Receives the notices for standard error (skipped directives, a failed
    // day switch); empty: standard error itself.
    std::function<void(const std::string&)> notice;
    std::size_t queue_capacity = 128000;
};

// The running log writer thread. Destroying it without shutdown() shuts the
// log down the same way.
class LogWriter {
public:
    LogWriter(LogWriter&&) noexcept;
    LogWriter& operator=(LogWriter&&) = delete;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;
    ~LogWriter();

    // Stops the log: queues the stop request behind every queued record,
    // waiting at most 100 ms for room (else writes "Failed to send shutdown
    // signal to logging worker. Error: Shutdown" to standard output and
    // returns), then waits at most 1 s for the writer to write what was
    // queued before it. Records written afterwards are discarded.
    void shutdown();

    struct State;
    explicit LogWriter(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

// Sets the log up for the whole process: the day's file in the "logs" folder
// of the per-user data directory of "merovan" (created when missing), the
// writer thread, and the level filter from MEROVAN_LOG. On failure nothing is
// installed and every record is discarded; the error text is what main
// prints after "Failed to init logger: ".
Result<LogWriter> init();

// The same from explicit settings.
Result<LogWriter> init(LogConfig config);

} // namespace merovan::logging
