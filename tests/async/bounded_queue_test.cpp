/*
 * Exercises make_bounded_queue's sender and receiver pair, both from coroutines on an asio runtime
 * and from plain threads. Sender copies all feed one FIFO. Sends wait while the queue is at
 * capacity, and takes return up to a limit. A take returns nullopt once every sender is gone and
 * nothing is queued. Once the receiver is gone, sends fail with "sending on a closed channel".
 */
#include "platform/async/bounded_queue.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace merovan::async {
namespace {

namespace asio = boost::asio;
using test::eventually;
using test::make_runtime;

// Tags each message with its producer and position so that per-producer order can be checked.
struct Item {
    int producer;
    int seq;
};

TEST(BoundedQueue, KeepsEachProducersOrderWithTasksAndThreadsSending) {
    auto runtime = make_runtime(4);
    constexpr int PER_PRODUCER = 2000;
    constexpr int TASKS = 4;
    constexpr int THREADS = 2;
    auto [tx, rx] = make_bounded_queue<Item>(64); // small: senders must wait for room

    std::vector<std::future<void>> tasks;
    for (int p = 0; p < TASKS; ++p) {
        tasks.push_back(
            test::start(*runtime, [](BoundedSender<Item> s, int id) -> asio::awaitable<void> {
                for (int i = 0; i < PER_PRODUCER; ++i) {
                    const auto sent = co_await s.send({id, i});
                    EXPECT_TRUE(sent.ok());
                }
            }(tx, p)));
    }
    std::vector<std::thread> threads;
    for (int p = TASKS; p < TASKS + THREADS; ++p) {
        // Each thread captures its own copy of the sender and uses the blocking call.
        threads.emplace_back([s = tx, p]() mutable {
            for (int i = 0; i < PER_PRODUCER; ++i) {
                EXPECT_TRUE(s.blocking_send({p, i}).ok());
            }
        });
    }
    { auto dropped = std::move(tx); } // only the producers' copies remain

    // Without dropping tx above, the final take would never see every sender gone, and this loop
    // would not end.
    auto received =
        test::run(*runtime, [](BoundedReceiver<Item>& r) -> asio::awaitable<std::vector<Item>> {
            std::vector<Item> all;
            // Each take waits for at least one message and returns up to 100; nullopt ends the
            // loop.
            while (auto batch = co_await r.take(100)) {
                EXPECT_FALSE(batch->empty());
                EXPECT_LE(batch->size(), 100U);
                all.insert(all.end(), batch->begin(), batch->end());
            }
            co_return all; // nullopt came: every sender is gone
        }(rx));
    for (auto& t : tasks) {
        test::get(t);
    }
    for (auto& t : threads) {
        t.join();
    }

    // Six producers of 2000 messages each gives 12000 in all, so no message may be lost.
    ASSERT_EQ(received.size(), static_cast<std::size_t>((TASKS + THREADS) * PER_PRODUCER));
    std::map<int, int> next;
    // Producers may interleave, but each one's seq must run 0, 1, 2 and so on; next[] starts at 0
    // through map's operator[].
    for (const auto& item : received) {
        ASSERT_EQ(item.seq, next[item.producer]) << "producer " << item.producer;
        ++next[item.producer];
    }
}

TEST(BoundedQueue, FifoAcrossSenders) {
    auto [a, rx] = make_bounded_queue<int>(10);
    // The copy feeds the same queue as the original.
    auto b = a;
    ASSERT_TRUE(a.blocking_send(1).ok());
    ASSERT_TRUE(b.blocking_send(2).ok());
    ASSERT_TRUE(a.blocking_send(3).ok());
    EXPECT_EQ(rx.try_take(10), (std::vector<int>{1, 2, 3}));
}

TEST(BoundedQueue, TryTakeTakesUpToTheLimitWithoutWaiting) {
    auto [tx, rx] = make_bounded_queue<int>(10);
    // An empty queue gives an empty vector at once rather than waiting.
    EXPECT_TRUE(rx.try_take(5).empty());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tx.blocking_send(i).ok());
    }
    // len gives the same count from either end.
    EXPECT_EQ(tx.len(), 5U);
    EXPECT_EQ(rx.try_take(3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rx.len(), 2U);
    EXPECT_EQ(rx.try_take(10), (std::vector<int>{3, 4}));
    EXPECT_TRUE(rx.try_take(10).empty());
}

TEST(BoundedQueue, BlockingSendWaitsWhileFullAndTheReceiverReleasesIt) {
    auto [tx, rx] = make_bounded_queue<int>(2);
    ASSERT_TRUE(tx.blocking_send(1).ok());
    ASSERT_TRUE(tx.blocking_send(2).ok());
    EXPECT_EQ(tx.len(), 2U);

    std::atomic<bool> returned{false};
    std::thread ui([&, s = tx]() mutable {
        EXPECT_TRUE(s.blocking_send(3).ok());
        returned = true;
    });
    // A 50 ms pause only shows that the sender is still held at that moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(tx.len(), 2U); // full: the third message waits outside

    // Taking one message frees a place, which lets the blocked send finish.
    EXPECT_EQ(rx.try_take(1), (std::vector<int>{1}));
    ASSERT_TRUE(eventually([&] { return returned.load(); }));
    ui.join();
    // The waiting 3 lands behind the 2 already queued.
    EXPECT_EQ(rx.try_take(10), (std::vector<int>{2, 3}));
}

TEST(BoundedQueue, AsyncSendAwaitsRoom) {
    auto runtime = make_runtime(2);
    // Capacity 3 against 10 sends, so the producer must suspend several times.
    auto [tx, rx] = make_bounded_queue<int>(3);
    auto producer = test::start(*runtime, [](BoundedSender<int> s) -> asio::awaitable<void> {
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE((co_await s.send(i)).ok());
        }
    }(tx));
    ASSERT_TRUE(eventually([&] { return tx.len() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(tx.len(), 3U); // never above capacity

    std::vector<int> got;
    // Taking 2 at a time lets the producer resume in steps, and the queue never holds more than 3.
    while (got.size() < 10) {
        auto batch = rx.try_take(2);
        got.insert(got.end(), batch.begin(), batch.end());
        EXPECT_LE(rx.len(), 3U);
        std::this_thread::yield();
    }
    test::get(producer);
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(BoundedQueue, TakeAwaitsTheFirstMessageThenTakesWhatIsQueuedUpToTheLimit) {
    auto runtime = make_runtime(2);
    auto [tx, rx] = make_bounded_queue<int>(10);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(tx.blocking_send(i).ok());
    }
    auto take = [](BoundedReceiver<int>& r,
                   std::size_t limit) -> asio::awaitable<std::optional<std::vector<int>>> {
        co_return co_await r.take(limit);
    };
    // Queued messages are taken at once, at most `limit`.
    EXPECT_EQ(test::run(*runtime, take(rx, 3)), (std::vector<int>{0, 1, 2}));
    // The second take gets only the one message left, fewer than the limit, without waiting.
    EXPECT_EQ(test::run(*runtime, take(rx, 3)), (std::vector<int>{3}));

    // Empty: the take waits for the next message.
    auto waiting = test::start(*runtime, take(rx, 3));
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The send wakes the waiting take, which returns just that message.
    ASSERT_TRUE(tx.blocking_send(9).ok());
    EXPECT_EQ(test::get(waiting), (std::vector<int>{9}));
}

TEST(BoundedQueue, ReceiverLearnsWhenEverySenderIsGone) {
    auto runtime = make_runtime(2);
    auto [tx, rx] = make_bounded_queue<int>(10);
    // Two senders share the queue, and it ends only when both are gone.
    auto copy = tx;
    ASSERT_TRUE(copy.blocking_send(5).ok());
    auto take = [](BoundedReceiver<int>& r) -> asio::awaitable<std::optional<std::vector<int>>> {
        co_return co_await r.take(10);
    };
    { auto gone = std::move(copy); }
    // The message sent through copy is still delivered, and tx keeps the queue open.
    EXPECT_EQ(test::run(*runtime, take(rx)), (std::vector<int>{5}));

    // A take waiting on an empty queue is woken by the last sender leaving.
    auto waiting = test::start(*runtime, take(rx));
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    { auto gone = std::move(tx); }
    // With tx gone and nothing queued, the waiting take returns nullopt.
    EXPECT_EQ(test::get(waiting), std::nullopt);
}

TEST(BoundedQueue, SendsFailOnceTheReceiverIsGone) {
    auto runtime = make_runtime(2);
    auto [tx, rx] = make_bounded_queue<int>(1);
    // Capacity 1, so both sends below must wait for room.
    ASSERT_TRUE(tx.blocking_send(1).ok()); // now full

    // Both kinds of sender are waiting for room when the receiver goes.
    std::optional<Result<void>> blocked_result;
    std::thread ui([&, s = tx]() mutable { blocked_result.emplace(s.blocking_send(2)); });
    auto awaiting =
        test::start(*runtime, [](BoundedSender<int> s) -> asio::awaitable<Result<void>> {
            co_return co_await s.send(3);
        }(tx));
    // Gives both senders time to start waiting before the receiver goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    { auto gone = std::move(rx); }

    ui.join();
    ASSERT_TRUE(blocked_result.has_value());
    ASSERT_FALSE(blocked_result->ok());
    // The blocked send returns the error instead of staying blocked.
    EXPECT_EQ(blocked_result->error().message, "sending on a closed channel");
    const auto async_result = test::get(awaiting);
    ASSERT_FALSE(async_result.ok());
    EXPECT_EQ(async_result.error().message, "sending on a closed channel");

    // And a later send fails at once.
    const auto later = tx.blocking_send(4);
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().message, "sending on a closed channel");
    // Destroying the receiver also discarded the queued 1.
    EXPECT_EQ(tx.len(), 0U); // what was queued went with the receiver
}

} // namespace
} // namespace merovan::async
