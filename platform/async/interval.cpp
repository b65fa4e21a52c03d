/*
 * Backs the interval timer and the sleep with Asio steady timers. Impl keeps the next due time,
 * and each tick waits until that time, then moves it on by one period.
 */
#include "platform/async/interval.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace merovan::async {

namespace asio = boost::asio;

struct IntervalTimer::Impl {
    Impl(const asio::any_io_executor& executor, Clock::duration p)
        : timer(executor), period(p), due(Clock::now()) {}

    asio::steady_timer timer;
    Clock::duration period;
    Clock::time_point due;
};

IntervalTimer::IntervalTimer(const asio::any_io_executor& executor, Clock::duration period)
    : impl_(std::make_unique<Impl>(executor, period)) {}

IntervalTimer::~IntervalTimer() = default;
IntervalTimer::IntervalTimer(IntervalTimer&&) noexcept = default;
IntervalTimer& IntervalTimer::operator=(IntervalTimer&&) noexcept = default;

asio::awaitable<void> IntervalTimer::tick() {
    impl_->timer.expires_at(impl_->due);
    co_await impl_->timer.async_wait(asio::use_awaitable);
    // The due time advances only after the wait completes, so a cancelled wait throws before this
    // line and its tick stays due. Adding to the old due time rather than to now keeps the
    // schedule fixed.
    impl_->due += impl_->period;
}

IntervalTimer::Clock::time_point IntervalTimer::next_due() const {
    return impl_->due;
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

} // namespace merovan::async
