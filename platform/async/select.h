#pragma once
// Waiting for the first of several awaitables.
//
// Asio's awaitable operators do the work: `co_await (a || b)` runs both and
// gives a std::variant of the first to succeed, cancelling the other; `a && b`
// waits for both. `||` ignores a branch that throws, so give I/O operations an
// `as_tuple(use_awaitable)` completion: their errors (end of stream included)
// then complete the wait instead of leaving it to the other branch.
//
// Tasks started with Runtime::spawn run on their own strand, so both branches
// of `||` and `&&` run on that strand, never at the same time.
//
// For "next chunk or stop signal":
//
//   auto next = co_await merovan::async::or_changed(
//       stream.async_read_some(buf, as_tuple(use_awaitable)), stop_rx);
//   if (const auto* read = std::get_if<0>(&next)) { auto [ec, n] = *read; ... }
//   else { /* the signal changed (true) or closed (false) */ }

#include "platform/async/watch.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <utility>
#include <variant>

namespace merovan::async {

// Awaits `op` and a change of `signal` at once and gives whichever comes
// first: index 0 holds op's result, index 1 what `changed()` reported (true:
// a new value, false: the sender is gone). The other wait is cancelled; a
// cancelled `changed()` leaves the receiver's seen value untouched.
template <class T, class W>
boost::asio::awaitable<std::variant<T, bool>> or_changed(boost::asio::awaitable<T> op,
                                                         WatchReceiver<W>& signal) {
    using boost::asio::experimental::awaitable_operators::operator||;
    co_return co_await (std::move(op) || signal.changed());
}

} // namespace merovan::async
