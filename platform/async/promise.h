#pragma once
// A single-value channel: a task or thread fulfils it once, the UI thread
// polls it every frame without blocking.
//
//   auto [tx, rx] = merovan::async::make_promise<Result<Names>>();
//   runtime.spawn([](auto tx) -> awaitable<void> { tx.fulfil(co_await list()); }(std::move(tx)));
//   if (const auto* names = rx.poll()) { ... }   // each frame

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace merovan::async {

namespace detail {

template <class T>
struct PromiseState {
    std::optional<T> value;
    std::atomic<bool> ready{false};
};

} // namespace detail

template <class T>
class Promise;

// The fulfilling side of a Promise; move-only, fulfils at most once.
template <class T>
class PromiseSender {
public:
    PromiseSender() = default;
    PromiseSender(PromiseSender&&) noexcept = default;
    PromiseSender& operator=(PromiseSender&&) noexcept = default;
    PromiseSender(const PromiseSender&) = delete;
    PromiseSender& operator=(const PromiseSender&) = delete;

    // Delivers the value. When the Promise has been dropped the value is
    // discarded silently; a second call does nothing.
    void fulfil(T value) {
        if (const auto state = state_.lock()) {
            state->value.emplace(std::move(value));
            state->ready.store(true, std::memory_order_release);
        }
        state_.reset();
    }

private:
    template <class U>
    friend std::pair<PromiseSender<U>, Promise<U>> make_promise();

    explicit PromiseSender(std::weak_ptr<detail::PromiseState<T>> state)
        : state_(std::move(state)) {}

    std::weak_ptr<detail::PromiseState<T>> state_;
};

// The polling side: pending until fulfilled, then ready for good. Dropping it
// does not stop the task that would fulfil it.
template <class T>
class Promise {
public:
    Promise() = default;

    // The value once it has arrived, else nullptr. Never blocks; the value
    // stays in place (and readable) for the Promise's lifetime.
    const T* poll() const {
        if (state_ && state_->ready.load(std::memory_order_acquire)) {
            return &*state_->value;
        }
        return nullptr;
    }
    T* poll() {
        if (state_ && state_->ready.load(std::memory_order_acquire)) {
            return &*state_->value;
        }
        return nullptr;
    }
    // Whether the value has arrived.
    bool ready() const { return poll() != nullptr; }

private:
    template <class U>
    friend std::pair<PromiseSender<U>, Promise<U>> make_promise();

    explicit Promise(std::shared_ptr<detail::PromiseState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::PromiseState<T>> state_;
};

// A new pending promise and the sender that fulfils it.
template <class T>
std::pair<PromiseSender<T>, Promise<T>> make_promise() {
    auto state = std::make_shared<detail::PromiseState<T>>();
    return {PromiseSender<T>{state}, Promise<T>{std::move(state)}};
}

} // namespace merovan::async
