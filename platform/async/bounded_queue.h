#pragma once
// A bounded multi-producer, single-consumer FIFO queue for async tasks and
// plain threads.
//
//   auto [tx, rx] = merovan::async::make_bounded_queue<WorkerMsg>(22000);
//   co_await tx.send(msg);          // in a task: awaits room
//   tx.blocking_send(msg);          // on a plain thread: waits while full
//   auto batch = co_await rx.take(5000);   // nullopt once every sender is gone
//
// Sends fail with "sending on a closed channel" once the receiver is gone.

#include "platform/async/queue_close.h"
#include "platform/async/wait.h"
#include "platform/base/result.h"

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace merovan::async {

namespace detail {

inline constexpr const char* CLOSED_CHANNEL_ERROR = "sending on a closed channel";

template <class T>
struct BoundedState {
    explicit BoundedState(std::size_t cap) : capacity(std::max<std::size_t>(cap, 1)) {}

    mutable std::mutex mutex;
    std::deque<T> items;
    const std::size_t capacity;
    std::size_t senders = 1;
    bool receiver_alive = true;
    WaitList receiver_waits;      // the receiver awaiting its first message
    WaitList sender_waits;        // async senders awaiting room
    std::condition_variable room; // blocking senders awaiting room

    std::size_t len() const {
        const std::lock_guard lock(mutex);
        return items.size();
    }

    // With the mutex held: queues the item when there is room.
    bool try_push(T& item) {
        if (items.size() >= capacity) {
            return false;
        }
        items.push_back(std::move(item));
        receiver_waits.wake_all();
        return true;
    }

    // With the mutex held: moves out up to `limit` items, oldest first.
    std::vector<T> pop_up_to(std::size_t limit) {
        const auto n = std::min(limit, items.size());
        std::vector<T> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(std::move(items.front()));
            items.pop_front();
        }
        if (n > 0) {
            sender_waits.wake_all();
            room.notify_all();
        }
        return out;
    }
};

} // namespace detail

template <class T>
class BoundedReceiver;

// A sending end; copies are cheap and count as further senders.
template <class T>
class BoundedSender {
public:
    BoundedSender(const BoundedSender& other) : state_(other.state_) {
        if (state_) {
            const std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    BoundedSender(BoundedSender&& other) noexcept = default;
    BoundedSender& operator=(BoundedSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~BoundedSender() { release(); }

    // Queues `value`, awaiting room while the queue is full. Fails once the
    // receiver is gone. Throws boost::system::system_error when cancelled.
    boost::asio::awaitable<Result<void>> send(T value) {
        {
            // Fast path: room right away, no suspension.
            const std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) {
                co_return fail(detail::CLOSED_CHANNEL_ERROR);
            }
            if (state_->try_push(value)) {
                co_return Result<void>{};
            }
        }
        bool closed = false;
        auto condition = [&] {
            if (!state_->receiver_alive) {
                closed = true;
                return true;
            }
            return state_->try_push(value);
        };
        co_await detail::wait_until(state_->mutex, state_->sender_waits, condition);
        if (closed) {
            co_return fail(detail::CLOSED_CHANNEL_ERROR);
        }
        co_return Result<void>{};
    }

    // Queues `value` from a plain thread, blocking while the queue is full.
    // Never call it on a runtime thread. Fails once the receiver is gone.
    Result<void> blocking_send(T value) {
        std::unique_lock lock(state_->mutex);
        state_->room.wait(lock, [&] {
            return !state_->receiver_alive || state_->items.size() < state_->capacity;
        });
        if (!state_->receiver_alive) {
            return fail(detail::CLOSED_CHANNEL_ERROR);
        }
        state_->try_push(value);
        return {};
    }

    // The number of queued messages.
    std::size_t len() const { return state_->len(); }

private:
    template <class U>
    friend std::pair<BoundedSender<U>, BoundedReceiver<U>> make_bounded_queue(std::size_t);

    explicit BoundedSender(std::shared_ptr<detail::BoundedState<T>> state)
        : state_(std::move(state)) {}

    void release() {
        if (!state_) {
            return;
        }
        const std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0) {
            state_->receiver_waits.wake_all();
        }
    }

    std::shared_ptr<detail::BoundedState<T>> state_;
};

// The one receiving end; dropping it closes the queue and discards what is
// still queued.
template <class T>
class BoundedReceiver {
public:
    BoundedReceiver(BoundedReceiver&&) noexcept = default;
    BoundedReceiver& operator=(BoundedReceiver&&) = delete;
    BoundedReceiver(const BoundedReceiver&) = delete;
    BoundedReceiver& operator=(const BoundedReceiver&) = delete;
    ~BoundedReceiver() {
        if (!state_) {
            return;
        }
        detail::close_receiving_end(*state_, [this] {
            state_->sender_waits.wake_all();
            state_->room.notify_all();
        });
    }

    // Every queued message up to `limit`, oldest first, without waiting (may
    // be empty).
    std::vector<T> try_take(std::size_t limit) {
        const std::lock_guard lock(state_->mutex);
        return state_->pop_up_to(limit);
    }

    // Awaits the first message when none is queued, then takes every message
    // queued at that moment up to `limit` (never an empty batch). nullopt when
    // every sender is gone and nothing is queued. Throws
    // boost::system::system_error when cancelled.
    boost::asio::awaitable<std::optional<std::vector<T>>> take(std::size_t limit) {
        limit = std::max<std::size_t>(limit, 1);
        std::optional<std::vector<T>> batch;
        auto condition = [&] {
            if (!state_->items.empty()) {
                batch = state_->pop_up_to(limit);
                return true;
            }
            return state_->senders == 0;
        };
        co_await detail::wait_until(state_->mutex, state_->receiver_waits, condition);
        co_return batch;
    }

    // The number of queued messages.
    std::size_t len() const { return state_->len(); }

private:
    template <class U>
    friend std::pair<BoundedSender<U>, BoundedReceiver<U>> make_bounded_queue(std::size_t);

    explicit BoundedReceiver(std::shared_ptr<detail::BoundedState<T>> state)
        : state_(std::move(state)) {}

    std::shared_ptr<detail::BoundedState<T>> state_;
};

// A new queue holding at most `capacity` messages (at least 1), with its first
// sender and its receiver.
template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> make_bounded_queue(std::size_t capacity) {
    auto state = std::make_shared<detail::BoundedState<T>>(capacity);
    return {BoundedSender<T>{state}, BoundedReceiver<T>{std::move(state)}};
}

} // namespace merovan::async
