/*
 * Checks the unbounded queue from make_unbounded_queue. poll gives std::nullopt when the queue is
 * empty and messages in send order, and copies of the sender feed the same queue. Sending fails
 * once the receiver is destroyed, and four threads sending at once lose nothing.
 */
#include "platform/async/unbounded_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace merovan::async {
namespace {

TEST(UnboundedQueue, PollGivesMessagesInOrderAndNothingWhenEmpty) {
    auto [tx, rx] = make_unbounded_queue<std::string>();
    EXPECT_EQ(rx.poll(), std::nullopt);
    // The copy shares the queue with tx, so both sends below land in one receiver.
    const auto copy = tx;
    ASSERT_TRUE(tx.send("ContextChanged").ok());
    ASSERT_TRUE(copy.send("NamespacesChanged").ok());
    EXPECT_EQ(rx.len(), 2U);
    EXPECT_EQ(rx.poll(), "ContextChanged");
    EXPECT_EQ(rx.poll(), "NamespacesChanged");
    EXPECT_EQ(rx.poll(), std::nullopt);
}

TEST(UnboundedQueue, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = make_unbounded_queue<int>();
    { auto gone = std::move(rx); }
    const auto sent = tx.send(1);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().message, "sending on a closed channel");
}

TEST(UnboundedQueue, ManyThreadsSendWithoutLoss) {
    auto [tx, rx] = make_unbounded_queue<int>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([s = tx] {
            for (int i = 0; i < 10000; ++i) {
                EXPECT_TRUE(s.send(i).ok());
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    int count = 0;
    while (rx.poll()) {
        ++count;
    }
    // Four threads of 10000 sends each give 40000 messages, polled only after every sending thread
    // has joined.
    EXPECT_EQ(count, 40000);
}

} // namespace
} // namespace merovan::async
