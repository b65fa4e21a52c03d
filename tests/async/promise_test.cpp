/*
 * Checks the one-shot promise pair from make_promise. The receiver's poll gives nullptr while the
 * value is pending, and afterwards a pointer to the stored value that every later poll still
 * reads. The sender keeps only its first fulfil. One test fulfils from a runtime task while the
 * test thread polls. Another destroys the receiver before the task fulfils, then checks that the
 * task carries on and the value is released.
 */
#include "platform/async/promise.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace merovan::async {
namespace {

using test::eventually;
using test::make_runtime;

TEST(Promise, PendingUntilFulfilledThenStaysReadable) {
    auto [tx, rx] = make_promise<std::string>();
    EXPECT_EQ(rx.poll(), nullptr);
    EXPECT_FALSE(rx.ready());

    tx.fulfil("namespaces");
    ASSERT_NE(rx.poll(), nullptr);
    EXPECT_EQ(*rx.poll(), "namespaces");
    EXPECT_EQ(*rx.poll(), "namespaces"); // polling does not consume

    tx.fulfil("second"); // a sender fulfils once; later calls change nothing
    EXPECT_EQ(*rx.poll(), "namespaces");
}

TEST(Promise, FulfilledFromATaskWhileTheUiThreadPolls) {
    auto runtime = make_runtime(2);
    auto [tx, rx] = make_promise<int>();
    // The coroutine lambda takes the sender as a parameter instead of capturing it. The temporary
    // lambda object dies once it has returned the coroutine, while parameters live on in the
    // coroutine frame.
    runtime->spawn([](PromiseSender<int> sender) -> boost::asio::awaitable<void> {
        sender.fulfil(42);
        co_return;
    }(std::move(tx)));

    ASSERT_TRUE(eventually([&] { return rx.poll() != nullptr; }));
    EXPECT_EQ(*rx.poll(), 42);
}

TEST(Promise, DroppedReceiverDiscardsTheValueAndTheTaskGoesOn) {
    auto runtime = make_runtime(2);
    std::atomic<bool> after_fulfil{false};
    auto value = std::make_shared<int>(7);
    std::weak_ptr<int> watch_value = value;
    {
        auto [tx, rx] = make_promise<std::shared_ptr<int>>();
        // rx goes out of scope here, before the task runs.
        runtime->spawn([](PromiseSender<std::shared_ptr<int>> sender, std::shared_ptr<int> v,
                          std::atomic<bool>& done) -> boost::asio::awaitable<void> {
            sender.fulfil(std::move(v));
            done = true;
            co_return;
        }(std::move(tx), std::move(value), after_fulfil));
    }
    // after_fulfil is set only after fulfil returned, so the task got past fulfilling a promise
    // nobody can read.
    ASSERT_TRUE(eventually([&] { return after_fulfil.load(); }));
    // The discarded value was released rather than kept anywhere.
    EXPECT_TRUE(eventually([&] { return watch_value.expired(); }));
}

} // namespace
} // namespace merovan::async
