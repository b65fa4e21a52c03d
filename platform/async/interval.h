#pragma once
// Timers for tasks: a fixed-schedule interval timer and a sleep.
//
//   merovan::async::IntervalTimer ticker{co_await this_coro::executor, 350ms};
//   for (;;) { co_await ticker.tick(); ... }

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace merovan::async {

// Ticks on a fixed schedule: the first tick is due at construction, each
// further tick one period after the previous due time. A tick whose due time
// has passed completes at once, so ticks missed while the owner was busy or
// idle are delivered one after the other until the timer is back on schedule.
class IntervalTimer {
public:
    using Clock = std::chrono::steady_clock;

    IntervalTimer(const boost::asio::any_io_executor& executor, Clock::duration period);
    ~IntervalTimer();
    IntervalTimer(IntervalTimer&&) noexcept;
    IntervalTimer& operator=(IntervalTimer&&) noexcept;

    // Awaits the next tick. Throws boost::system::system_error when
    // cancelled; the cancelled tick stays due.
    boost::asio::awaitable<void> tick();

    // The due time of the next tick.
    Clock::time_point next_due() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Suspends the calling task for `duration`.
boost::asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration);

} // namespace merovan::async
