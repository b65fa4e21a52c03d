/*
 * Checks the watch channel from make_watch and the or_changed race built on it. Each receiver
 * keeps its own seen value. changed() gives true once for any number of values sent since the last
 * one seen, and false once every sender is gone, on every later call too. A send fails while no
 * receiver exists. or_changed resolves with whichever comes first, the operation's result or the
 * watch's change. The losing watch wait is cancelled without marking anything seen and without
 * piling up.
 */
#include "platform/async/interval.h"
#include "platform/async/select.h"
#include "platform/async/watch.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace merovan::async {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::make_runtime;

// Takes the receiver by reference, so the caller's receiver must outlive the started task; each
// test keeps it in its own scope.
asio::awaitable<bool> changed(WatchReceiver<bool>& rx) {
    co_return co_await rx.changed();
}

TEST(Watch, WakesAWaitingTaskOnANewValueAndOnClose) {
    auto runtime = make_runtime(2);
    auto [tx, rx] = make_watch(false);

    auto waiting = test::start(*runtime, changed(rx));
    // The 50 ms timeout shows the task is still suspended before anything is sent.
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    ASSERT_TRUE(tx.send(true).ok());
    EXPECT_TRUE(test::get(waiting));
    EXPECT_TRUE(rx.value());

    auto closing = test::start(*runtime, changed(rx));
    EXPECT_EQ(closing.wait_for(50ms), std::future_status::timeout);
    { auto gone = std::move(tx); }
    // Dropping the only sender closes the watch, and the waiting task gets false.
    EXPECT_FALSE(test::get(closing));
    EXPECT_TRUE(rx.closed());
    EXPECT_FALSE(test::run(*runtime, changed(rx))); // closed stays closed
}

TEST(Watch, ReportsEachValueOnceEvenWhenSentBeforeTheWait) {
    auto runtime = make_runtime(2);
    auto [tx, rx] = make_watch(0);
    auto copy = rx; // starts at the same seen value
    ASSERT_TRUE(tx.send(1).ok());
    ASSERT_TRUE(tx.send(2).ok()); // two sends before the wait: one change

    auto changed_int = [](WatchReceiver<int>& r) -> asio::awaitable<bool> {
        co_return co_await r.changed();
    };
    EXPECT_TRUE(test::run(*runtime, changed_int(rx)));
    EXPECT_EQ(rx.value(), 2);
    auto again = test::start(*runtime, changed_int(rx));
    EXPECT_EQ(again.wait_for(50ms), std::future_status::timeout); // already seen

    // copy keeps its own seen value, so the sends of 1 and 2 are still a change for it, although
    // rx has already reported them.
    EXPECT_TRUE(test::run(*runtime, changed_int(copy)));
    // A value sent and then the sender dropped: first the value, then closed.
    ASSERT_TRUE(tx.send(3).ok());
    { auto gone = std::move(tx); }
    // The again task, suspended since value 2, is woken by value 3 and reports true before the
    // close is seen; only the next wait gives false.
    EXPECT_TRUE(test::get(again));
    EXPECT_EQ(rx.value(), 3);
    EXPECT_FALSE(test::run(*runtime, changed_int(rx)));
}

TEST(Watch, WakesEveryReceiver) {
    auto runtime = make_runtime(4);
    auto [tx, first] = make_watch(false);
    std::vector<WatchReceiver<bool>> receivers{first, first, tx.subscribe()};
    std::vector<std::future<bool>> waits;
    for (auto& r : receivers) {
        waits.push_back(test::start(*runtime, changed(r)));
    }
    // The pause lets the three waits suspend first, so the send is checked for waking them rather
    // than being found unseen on entry.
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(tx.send(true).ok());
    for (auto& w : waits) {
        EXPECT_TRUE(test::get(w));
    }
}

TEST(Watch, SendFailsWithoutReceivers) {
    auto [tx, rx] = make_watch(false);
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.receiver_count(), 0U);
    const auto sent = tx.send(true);
    ASSERT_FALSE(sent.ok());
    EXPECT_FALSE(sent.error().message.empty());

    // A receiver subscribed after the failed send makes sending succeed again and sees the new
    // value.
    auto late = tx.subscribe();
    EXPECT_TRUE(tx.send(true).ok());
    EXPECT_TRUE(late.value());
}

asio::awaitable<int> after(std::chrono::milliseconds delay, int value) {
    co_await sleep_for(delay);
    co_return value;
}

TEST(OrChanged, GivesTheOperationWhenItComesFirstAndKeepsTheSignalPending) {
    auto runtime = make_runtime(2);
    auto [tx, rx] = make_watch(false);
    // or_changed races the operation against a change on rx; index 0 of the variant holds the
    // operation's result and index 1 the watch's bool.
    const auto first = test::run(*runtime, or_changed(after(1ms, 7), rx));
    ASSERT_EQ(first.index(), 0U);
    EXPECT_EQ(std::get<0>(first), 7);

    // The cancelled wait did not mark anything seen: the next value is reported.
    ASSERT_TRUE(tx.send(true).ok());
    // The hour-long operation loses at once, because the value sent above was never marked seen by
    // the cancelled wait.
    const auto second = test::run(*runtime, or_changed(after(1h, 8), rx));
    ASSERT_EQ(second.index(), 1U);
    EXPECT_TRUE(std::get<1>(second));
}

TEST(OrChanged, TheSignalCancelsALongWait) {
    auto runtime = make_runtime(2);
    auto [tx, rx] = make_watch(false);
    auto waiting = test::start(*runtime, or_changed(after(1h, 1), rx));
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    { auto gone = std::move(tx); } // closing counts as a change
    const auto result = test::get(waiting);
    ASSERT_EQ(result.index(), 1U);
    // false means the watch closed, matching what changed() gives on close.
    EXPECT_FALSE(std::get<1>(result));
}

TEST(OrChanged, ManyRacesLeaveNoWaitBehind) {
    // Each round the operation wins and the watch wait is cancelled; the
    // cancelled waits must neither pile up nor keep the signal from working.
    auto runtime = make_runtime(4);
    auto [tx, rx] = make_watch(false);
    auto rounds = [](WatchReceiver<bool>& r) -> asio::awaitable<int> {
        int won = 0;
        for (int i = 0; i < 2000; ++i) {
            // The expected 2000 wins require the 0 ms sleep to win each round, so each round
            // leaves one cancelled watch wait behind.
            auto next = co_await or_changed(after(0ms, i), r);
            won += next.index() == 0 ? 1 : 0;
        }
        co_return won;
    };
    EXPECT_EQ(test::run(*runtime, rounds(rx)), 2000);
    ASSERT_TRUE(tx.send(true).ok());
    // A watch wait after 2000 cancelled ones still reports the change.
    EXPECT_TRUE(test::run(*runtime, changed(rx)));
}

} // namespace
} // namespace merovan::async
