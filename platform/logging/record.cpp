/*
 * Builds the text of one log line. style_of maps each level to a five-character label and a
 * terminal colour escape. thread_number gives each thread a small number on its first call and
 * caches it in thread-local storage. format_record joins the timestamp, label, thread number,
 * target and message into one string with the fmt library.
 */
#include "platform/logging/record.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <iterator>

namespace merovan::logging {

namespace {

constexpr std::string_view DIM = "\x1b[2m";
constexpr std::string_view RESET = "\x1b[0m";

struct LevelStyle {
    std::string_view text;
    std::string_view colour;
};

LevelStyle style_of(Level level) {
    switch (level) {
    case Level::Error:
        return {"ERROR", "\x1b[31m"};
    case Level::Warn:
        return {" WARN", "\x1b[33m"};
    case Level::Info:
        return {" INFO", "\x1b[32m"};
    case Level::Debug:
        return {"DEBUG", "\x1b[34m"};
    case Level::Trace:
        // Trace breaks out to the return below, which also serves any value outside the listed
        // cases.
        break;
    }
    return {"TRACE", "\x1b[35m"};
}

// Starts at 2 because 1 is kept for the main thread; relaxed ordering is enough because only the
// uniqueness of each value matters.
std::atomic<std::uint32_t> next_thread_number{2};

} // namespace

std::uint32_t thread_number() {
    // Computed on a thread's first call and cached, so numbers follow the order of first calls,
    // not the order in which threads were created.
    thread_local const std::uint32_t number = [] {
        // On Linux the main thread's id equals the process id.
        if (::syscall(SYS_gettid) == ::getpid()) {
            return std::uint32_t{1};
        }
        return next_thread_number.fetch_add(1, std::memory_order_relaxed);
    }();
    return number;
}

std::string format_record(std::chrono::system_clock::time_point time, Level level,
                          std::uint32_t thread, std::string_view target, std::string_view message) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    // This is the time since UTC midnight, cut to microseconds, so 09:30:00.1234567 gives
    // subseconds 123456 for the six-digit field.
    const hh_mm_ss clock{floor<microseconds>(time - day)};
    const auto style = style_of(level);

    std::string out;
    out.reserve(96 + target.size() + message.size());
    auto it = std::back_inserter(out);
    fmt::format_to(it, "{}{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z{} ", DIM,
                   static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                   static_cast<unsigned>(date.day()), clock.hours().count(),
                   clock.minutes().count(), clock.seconds().count(), clock.subseconds().count(),
                   RESET);
    // {:02} pads to two digits: thread 1 prints as 01, and 123 keeps all three digits.
    fmt::format_to(it, "{}{}{} ThreadId({:02}) ", style.colour, style.text, RESET, thread);
    fmt::format_to(it, "{}{}{}{}:{} {}\n", DIM, target, RESET, DIM, RESET, message);
    return out;
}

} // namespace merovan::logging
