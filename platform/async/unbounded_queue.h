#pragma once
// An unbounded multi-producer FIFO queue whose sends and polls never wait
// (the message bus between views). Thread-safe, though the bus uses it on the
// UI thread only.
//
//   auto [tx, rx] = merovan::async::make_unbounded_queue<AppMsg>();
//   if (auto r = tx.send(msg); !r) { ... r.error().message ... }
//   while (auto msg = rx.poll()) { ... }

#include "platform/async/queue_close.h"
#include "platform/base/result.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace merovan::async {

namespace detail {

template <class T>
struct UnboundedState {
    mutable std::mutex mutex;
    std::deque<T> items;
    bool receiver_alive = true;
};

} // namespace detail

template <class T>
class UnboundedReceiver;

// A sending end; copies are cheap.
template <class T>
class UnboundedSender {
public:
    // Queues `value` at once; fails with "sending on a closed channel" when
    // the receiver is gone.
    Result<void> send(T value) const {
        const std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) {
            return fail("sending on a closed channel");
        }
        state_->items.push_back(std::move(value));
        return {};
    }

private:
    template <class U>
    friend std::pair<UnboundedSender<U>, UnboundedReceiver<U>> make_unbounded_queue();

    explicit UnboundedSender(std::shared_ptr<detail::UnboundedState<T>> state)
        : state_(std::move(state)) {}

    std::shared_ptr<detail::UnboundedState<T>> state_;
};

// The one receiving end; dropping it closes the queue and discards what is
// still queued.
template <class T>
class UnboundedReceiver {
public:
    UnboundedReceiver(UnboundedReceiver&&) noexcept = default;
    UnboundedReceiver& operator=(UnboundedReceiver&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    UnboundedReceiver(const UnboundedReceiver&) = delete;
    UnboundedReceiver& operator=(const UnboundedReceiver&) = delete;
    ~UnboundedReceiver() { close(); }

    // The oldest queued message, or nothing; never waits.
    std::optional<T> poll() {
        const std::lock_guard lock(state_->mutex);
        if (state_->items.empty()) {
            return std::nullopt;
        }
        std::optional<T> value{std::move(state_->items.front())};
        state_->items.pop_front();
        return value;
    }

    // The number of queued messages.
    std::size_t len() const {
        const std::lock_guard lock(state_->mutex);
        return state_->items.size();
    }

private:
    template <class U>
    friend std::pair<UnboundedSender<U>, UnboundedReceiver<U>> make_unbounded_queue();

    explicit UnboundedReceiver(std::shared_ptr<detail::UnboundedState<T>> state)
        : state_(std::move(state)) {}

    void close() {
        if (!state_) {
            return;
        }
        detail::close_receiving_end(*state_, [] {});
    }

    std::shared_ptr<detail::UnboundedState<T>> state_;
};

// A new empty queue with its first sender and its receiver.
template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> make_unbounded_queue() {
    auto state = std::make_shared<detail::UnboundedState<T>>();
    return {UnboundedSender<T>{state}, UnboundedReceiver<T>{std::move(state)}};
}

} // namespace merovan::async
