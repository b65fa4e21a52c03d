#pragma once
// A watch value: one sending end publishes the latest value, any number of
// receiving ends await changes (the stop signal of a log stream).
//
//   auto [stop_tx, stop_rx] = merovan::async::make_watch(false);
//   // task:  while (co_await stop_rx.changed()) { if (stop_rx.value()) break; }
//   // owner: stop_tx.send(true);   // then dropping stop_tx closes the watch

#include "platform/async/wait.h"
#include "platform/base/result.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace merovan::async {

namespace detail {

template <class T>
struct WatchState {
    explicit WatchState(T initial) : value(std::move(initial)) {}

    mutable std::mutex mutex;
    T value;
    std::uint64_t version = 0;
    std::size_t receivers = 1;
    bool sender_alive = true;
    WaitList waits;
};

} // namespace detail

template <class T>
class WatchSender;

// A receiving end. Copies start with the same seen version as their source.
template <class T>
class WatchReceiver {
public:
    WatchReceiver(const WatchReceiver& other) : state_(other.state_), seen_(other.seen_) {
        const std::lock_guard lock(state_->mutex);
        ++state_->receivers;
    }
    WatchReceiver(WatchReceiver&& other) noexcept
        : state_(std::move(other.state_)), seen_(other.seen_) {}
    WatchReceiver& operator=(WatchReceiver other) noexcept {
        std::swap(state_, other.state_);
        std::swap(seen_, other.seen_);
        return *this;
    }
    ~WatchReceiver() {
        if (state_) {
            const std::lock_guard lock(state_->mutex);
            --state_->receivers;
        }
    }

    // Awaits a value this receiver has not seen yet: true once per new value
    // (marking it seen), false once the sender is gone and every value has
    // been seen. Throws boost::system::system_error when cancelled.
    boost::asio::awaitable<bool> changed() {
        bool fresh = false;
        auto condition = [&] {
            if (state_->version != seen_) {
                seen_ = state_->version;
                fresh = true;
                return true;
            }
            return !state_->sender_alive;
        };
        co_await detail::wait_until(state_->mutex, state_->waits, condition);
        co_return fresh;
    }

    // A copy of the latest value.
    T value() const {
        const std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // Whether the sending end is gone.
    bool closed() const {
        const std::lock_guard lock(state_->mutex);
        return !state_->sender_alive;
    }

private:
    friend class WatchSender<T>;
    template <class U>
    friend std::pair<WatchSender<U>, WatchReceiver<U>> make_watch(U);

    WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, std::uint64_t seen)
        : state_(std::move(state)), seen_(seen) {}

    std::shared_ptr<detail::WatchState<T>> state_;
    std::uint64_t seen_;
};

// The one sending end; dropping it closes the watch and wakes every receiver.
template <class T>
class WatchSender {
public:
    WatchSender(WatchSender&&) noexcept = default;
    WatchSender& operator=(WatchSender&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    WatchSender(const WatchSender&) = delete;
    WatchSender& operator=(const WatchSender&) = delete;
    ~WatchSender() { close(); }

    // Publishes a new value and wakes every receiver. Fails, leaving the
    // value unchanged, when no receiving end exists.
    Result<void> send(T value) {
        const std::lock_guard lock(state_->mutex);
        if (state_->receivers == 0) {
            return fail("channel closed");
        }
        state_->value = std::move(value);
        ++state_->version;
        state_->waits.wake_all();
        return {};
    }

    // A new receiving end that has seen the current value.
    WatchReceiver<T> subscribe() const {
        const std::lock_guard lock(state_->mutex);
        ++state_->receivers;
        return WatchReceiver<T>{state_, state_->version};
    }

    // The number of receiving ends.
    std::size_t receiver_count() const {
        const std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }

private:
    template <class U>
    friend std::pair<WatchSender<U>, WatchReceiver<U>> make_watch(U);

    explicit WatchSender(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}

    void close() {
        if (!state_) {
            return;
        }
        const std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
        state_->waits.wake_all();
    }

    std::shared_ptr<detail::WatchState<T>> state_;
};

// A new watch holding `initial`, with its sender and a first receiver that
// has seen `initial`.
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial) {
    auto state = std::make_shared<detail::WatchState<T>>(std::move(initial));
    return {WatchSender<T>{state}, WatchReceiver<T>{state, 0}};
}

} // namespace merovan::async
