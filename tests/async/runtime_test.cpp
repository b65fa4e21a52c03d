/*
 * Checks the Runtime's thread pool and task handling. Spawned coroutines run on its worker
 * threads, not the caller's, and the default size follows the hardware thread count. An exception
 * escaping a task is logged at Error under the merovan::async target, and other tasks keep
 * running. The shutdown test parks five tasks on different waits, each holding a sentinel
 * shared_ptr in its frame. It then destroys the runtime and checks that no task resumed, every
 * frame was destroyed, and the queue and watch ends those frames held were closed.
 */
#include "platform/async/runtime.h"

#include "platform/async/bounded_queue.h"
#include "platform/async/interval.h"
#include "platform/async/watch.h"
#include "platform/logging/log.h"

#include "test_support.h"

#include <boost/asio/this_coro.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace merovan::async {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::eventually;
using test::make_runtime;

TEST(Runtime, RunsTasksOnItsWorkerThreads) {
    auto runtime = make_runtime(3);
    EXPECT_EQ(runtime->thread_count(), 3U);

    std::mutex mutex;
    std::set<std::thread::id> ids;
    std::atomic<int> done{0};
    // Sixty tasks that each sleep give the workers many resumptions to share, so ids collects the
    // threads that ran them.
    for (int i = 0; i < 60; ++i) {
        runtime->spawn([](std::mutex& m, std::set<std::thread::id>& s,
                          std::atomic<int>& d) -> asio::awaitable<void> {
            co_await sleep_for(2ms);
            {
                const std::lock_guard lock(m);
                s.insert(std::this_thread::get_id());
            }
            ++d;
        }(mutex, ids, done));
    }
    ASSERT_TRUE(eventually([&] { return done.load() == 60; }));
    const std::lock_guard lock(mutex);
    // No task ran on the test thread, and at most three distinct ids fit the three workers; using
    // all three is not required.
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0U);
    EXPECT_GE(ids.size(), 1U);
    EXPECT_LE(ids.size(), 3U);
}

TEST(Runtime, DefaultsToOneThreadPerHardwareThread) {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime.ok());
    // hardware_concurrency may return 0 when the count is unknown, so the expected size is at
    // least one.
    EXPECT_EQ((*runtime)->thread_count(), std::max(1U, std::thread::hardware_concurrency()));
}

TEST(Runtime, AFailingTaskIsLoggedAndTheRuntimeGoesOn) {
    const logging::LogCapture capture;
    auto runtime = make_runtime(2);
    runtime->spawn([]() -> asio::awaitable<void> {
        co_await sleep_for(1ms);
        throw std::runtime_error("boom");
    }());
    // spawn gives no handle to the task, so the failure is awaited through the log; the record's
    // message starts with Task and, as checked next, carries the exception's text.
    ASSERT_TRUE(eventually([&] { return capture.has_prefix(logging::Level::Error, "Task"); }));
    const auto records = capture.records();
    EXPECT_NE(records.back().message.find("boom"), std::string::npos);
    EXPECT_EQ(records.back().target, "merovan::async");

    // Another task still runs.
    EXPECT_EQ(test::run(*runtime, []() -> asio::awaitable<int> { co_return 5; }()), 5);
}

TEST(Runtime, ShutdownDropsTasksThatAreStillWaiting) {
    auto runtime = make_runtime(4);
    auto [queue_tx, queue_rx] = make_bounded_queue<int>(1);
    auto [full_tx, full_rx] = make_bounded_queue<int>(1);
    ASSERT_TRUE(full_tx.blocking_send(0).ok());
    auto [stop_tx, stop_rx] = make_watch(false);

    std::atomic<int> waiting{0};
    std::atomic<int> finished{0};
    std::vector<std::weak_ptr<int>> frames;
    auto sentinel = [&] {
        auto s = std::make_shared<int>(0);
        frames.push_back(s);
        return s;
    };
    // A take on an empty queue, a watch wait, a long sleep, a send into a full
    // queue and a timer tick, each holding a sentinel in its frame.
    runtime->spawn([](BoundedReceiver<int> rx, std::shared_ptr<int>, std::atomic<int>& w,
                      std::atomic<int>& f) -> asio::awaitable<void> {
        ++w;
        co_await rx.take(10);
        ++f;
    }(std::move(queue_rx), sentinel(), waiting, finished));
    runtime->spawn([](WatchReceiver<bool> rx, std::shared_ptr<int>, std::atomic<int>& w,
                      std::atomic<int>& f) -> asio::awaitable<void> {
        ++w;
        co_await rx.changed();
        ++f;
    }(stop_rx, sentinel(), waiting, finished));
    runtime->spawn([](std::shared_ptr<int>, std::atomic<int>& w,
                      std::atomic<int>& f) -> asio::awaitable<void> {
        ++w;
        co_await sleep_for(1h);
        ++f;
    }(sentinel(), waiting, finished));
    runtime->spawn([](BoundedSender<int> tx, std::shared_ptr<int>, std::atomic<int>& w,
                      std::atomic<int>& f) -> asio::awaitable<void> {
        ++w;
        co_await tx.send(1);
        ++f;
    }(full_tx, sentinel(), waiting, finished));
    runtime->spawn([](std::shared_ptr<int>, std::atomic<int>& w,
                      std::atomic<int>& f) -> asio::awaitable<void> {
        // waiting is counted only after the first tick. Reaching five therefore relies on the
        // first tick completing without the hour's wait, which leaves the second tick as the
        // suspension point.
        IntervalTimer ticker{co_await asio::this_coro::executor, 1h};
        co_await ticker.tick();
        ++w;
        co_await ticker.tick();
        ++f;
    }(sentinel(), waiting, finished));
    { auto gone = std::move(stop_rx); } // only the task's copy remains

    ASSERT_TRUE(eventually([&] { return waiting.load() == 5; }));
    std::this_thread::sleep_for(20ms); // let each reach its suspension point
    // Destroying the runtime must drop all five suspended frames. None reached its ++f, and each
    // sentinel's last owner was its frame.
    runtime.reset();

    EXPECT_EQ(finished.load(), 0);
    for (const auto& frame : frames) {
        EXPECT_TRUE(frame.expired()); // the frames were destroyed, not leaked
    }
    // The dropped tasks released their queue and watch ends.
    const auto sent = queue_tx.blocking_send(1);
    // queue_rx lived only in the first task's frame, so destroying that frame closed the queue for
    // the sender kept here.
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().message, "sending on a closed channel");
    // The watch has no receiver left, because stop_rx's last copy was in the second task's frame.
    EXPECT_FALSE(stop_tx.send(true).ok());
    EXPECT_EQ(full_rx.len(), 1U); // the waiting send never got in
}

} // namespace
} // namespace merovan::async
