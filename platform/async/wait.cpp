// Each suspended wait owns a one-slot concurrent channel on the waiter's
// executor: ringing it is thread-safe, the channel's service destroys the
// pending receive when the execution context shuts down, and the receive
// supports per-operation cancellation.
#include "platform/async/wait.h"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace merovan::async::detail {

namespace asio = boost::asio;

class Bell {
public:
    explicit Bell(const asio::any_io_executor& executor) : channel_(executor, 1) {}

    // Wakes the waiter; a second ring before it woke changes nothing.
    void ring() { channel_.try_send(boost::system::error_code{}); }

    asio::awaitable<void> wait() { co_await channel_.async_receive(asio::use_awaitable); }

private:
    asio::experimental::concurrent_channel<void(boost::system::error_code)> channel_;
};

void WaitList::wake_all() {
    for (const auto& weak : bells_) {
        if (const auto bell = weak.lock()) {
            bell->ring();
        }
    }
    bells_.clear();
}

void WaitList::add(const std::shared_ptr<Bell>& bell) {
    std::erase_if(bells_, [](const std::weak_ptr<Bell>& b) { return b.expired(); });
    bells_.push_back(bell);
}

asio::awaitable<void> wait_until(std::mutex& mutex, WaitList& waiters, ConditionRef condition) {
    const auto executor = co_await asio::this_coro::executor;
    std::shared_ptr<Bell> bell;
    for (;;) {
        {
            const std::lock_guard lock(mutex);
            if (condition()) {
                co_return;
            }
            if (!bell) {
                bell = std::make_shared<Bell>(executor);
            }
            waiters.add(bell);
        }
        co_await bell->wait();
    }
}

} // namespace merovan::async::detail
