#pragma once
// The one waiting primitive behind the queues and the watch value: a
// coroutine checks a condition under the shared state's mutex and, while it
// does not hold, suspends until another thread or task wakes the state's
// WaitList. Suspended waits belong to the waiter's execution context, so a
// runtime that shuts down drops them, and they honour per-operation
// cancellation (Asio's || and && operators rely on it).

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace merovan::async::detail {

// A non-owning reference to a callable returning bool; the callable must
// outlive every call.
class ConditionRef {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, ConditionRef>)
        ConditionRef(F& f) // NOLINT: implicit by design, like std::function_ref
        : object_(&f), call_([](void* o) { return (*static_cast<F*>(o))(); }) {}

    bool operator()() const { return call_(object_); }

private:
    void* object_;
    bool (*call_)(void*);
};

class Bell;

// The coroutines currently suspended on one shared state. Every member is
// called with the state's mutex held.
class WaitList {
public:
    // Wakes every suspended coroutine; each then re-checks its condition.
    void wake_all();
    // Whether no coroutine is suspended here.
    bool empty() const { return bells_.empty(); }
    // Used by wait_until: adds a bell, first dropping those whose waits have
    // ended without a wake (cancelled), so the list never grows unbounded.
    void add(const std::shared_ptr<Bell>& bell);

private:
    std::vector<std::weak_ptr<Bell>> bells_;
};

// Calls `condition` with `mutex` held until it returns true, suspending in
// between until `waiters` is woken. The condition may act on the state (for
// example queue an item) before it returns true; it runs at least once.
// Throws boost::system::system_error when the wait is cancelled.
boost::asio::awaitable<void> wait_until(std::mutex& mutex, WaitList& waiters,
                                        ConditionRef condition);

} // namespace merovan::async::detail
