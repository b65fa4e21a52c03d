#pragma once
// The diagnostic log's interface for every module: a Logger per target
// ("merovan" or "merovan::<module>") with fmt-style error/warn/info/debug/trace.
// Records below the level filter are rejected before they are formatted.
//
//   static const merovan::logging::Logger log{"merovan::kube_svc"};
//   log.info("Loading namespaces in context '{}'", context);

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merovan::logging {

enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

// Whether a record of this level and target would be written (or captured).
bool enabled(Level level, std::string_view target);
// Hands one finished message to the log: formats the record on this thread and
// queues it for the writer. Call only after enabled() said yes.
void write(Level level, std::string_view target, std::string message);

class Logger {
public:
    constexpr explicit Logger(std::string_view target) : target_(target) {}

    template <class... Args>
    void error(fmt::format_string<Args...> f, Args&&... args) const {
        log(Level::Error, f, std::forward<Args>(args)...);
    }
    template <class... Args>
    void warn(fmt::format_string<Args...> f, Args&&... args) const {
        log(Level::Warn, f, std::forward<Args>(args)...);
    }
    template <class... Args>
    void info(fmt::format_string<Args...> f, Args&&... args) const {
        log(Level::Info, f, std::forward<Args>(args)...);
    }
    template <class... Args>
    void debug(fmt::format_string<Args...> f, Args&&... args) const {
        log(Level::Debug, f, std::forward<Args>(args)...);
    }
    template <class... Args>
    void trace(fmt::format_string<Args...> f, Args&&... args) const {
        log(Level::Trace, f, std::forward<Args>(args)...);
    }

    constexpr std::string_view target() const { return target_; }

private:
    template <class... Args>
    void log(Level level, fmt::format_string<Args...> f, Args&&... args) const {
        if (!enabled(level, target_)) {
            return;
        }
        write(level, target_, fmt::format(f, std::forward<Args>(args)...));
    }

    std::string_view target_;
};

// One record as a test sees it.
struct CapturedRecord {
    Level level;
    std::string target;
    std::string message;
};

// Test hook: while a LogCapture lives, every record of every level and target
// is also copied into it, whatever the filter says. One capture at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // A copy of the records captured so far, in the order they were written.
    std::vector<CapturedRecord> records() const;
    // How many captured records have this level and exactly this message.
    std::size_t count(Level level, std::string_view message) const;
    // Whether a captured record of this level has a message starting with prefix.
    bool has_prefix(Level level, std::string_view prefix) const;
};

} // namespace merovan::logging
