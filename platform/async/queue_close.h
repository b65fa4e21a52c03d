#pragma once
// The closing step that the bounded and the unbounded queue share.

#include <mutex>
#include <utility>

namespace merovan::async::detail {

// Marks the receiving end of a queue's `state` gone and runs `wake` (to wake
// waiting senders), both under the state's lock. The messages still queued are
// destroyed only after the lock is released, since their destructors may use
// the queue again.
template <class State, class Wake>
void close_receiving_end(State& state, Wake&& wake) {
    decltype(state.items) dropped;
    {
        const std::lock_guard lock(state.mutex);
        state.receiver_alive = false;
        dropped.swap(state.items);
        std::forward<Wake>(wake)();
    }
}

} // namespace merovan::async::detail
