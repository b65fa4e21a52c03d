/*
 * Tests run_line_worker as a task spawned on a runtime. Messages go onto the service's queue, the
 * worker drains them tick by tick, and a repaint callback records the store's size and the time at
 * each call. The tests cover the limit of 5000 messages per tick, a stop that ends the worker
 * without a repaint, the worker ending once every sender is gone, and an AddSearch issued by the
 * service reaching the worker through the same queue.
 */
#include "kube_svc/worker/line_worker.h"

#include "platform/async/runtime.h"
#include "platform/logging/log.h"
#include "tests/support/fed_store.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace merovan {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::FedStore;
using test::line_msg;
using test::stamped;

// Passes 2 to create; a failed creation marks the test failed through the EXPECT.
std::unique_ptr<async::Runtime> runtime() {
    auto r = async::Runtime::create(2);
    EXPECT_TRUE(r.ok());
    return std::move(r).value();
}

// What the repaint callback saw: the store's size at each call, and when.
struct Repaints {
    // Guards both vectors, since the callback is called from the worker task while the test thread
    // reads them.
    std::mutex mutex;
    std::vector<std::size_t> sizes;
    std::vector<std::chrono::steady_clock::time_point> times;

    // The callback holds its own shared_ptr to the store and reads the size before it takes the
    // mutex, because the temporary from read() is gone by the next statement, so the store's lock
    // and this one are never held at once.
    async::RepaintFn callback(std::shared_ptr<LogStore> store) {
        return [this, store] {
            const std::size_t n = store->read().size();
            const std::lock_guard lock(mutex);
            sizes.push_back(n);
            times.push_back(std::chrono::steady_clock::now());
        };
    }
    std::size_t count() {
        const std::lock_guard lock(mutex);
        return sizes.size();
    }
};

// All 5001 messages are queued before the worker starts, so the first tick takes exactly 5000 and
// the one left over waits for the next tick; the seconds wrap at 3600.
TEST(LineWorkerTask, TakesAtMost5000MessagesPerTick) {
    FedStore tab;
    for (int i = 0; i < 5001; ++i) {
        ASSERT_TRUE(tab.svc->sender().blocking_send(line_msg(stamped(i % 3600, "l"))).ok());
    }
    Repaints repaints;
    auto rt = runtime();
    const auto started = std::chrono::steady_clock::now();
    rt->spawn(run_line_worker(std::move(*tab.receiver), tab.svc, tab.store,
                              repaints.callback(tab.store)));
    ASSERT_TRUE(eventually([&] { return repaints.count() >= 2; }));
    tab.svc->stop();
    const std::lock_guard lock(repaints.mutex);
    EXPECT_EQ(repaints.sizes, (std::vector<std::size_t>{5000, 5001}));
    // The second batch waits for the second tick, due one period after the
    // first, which came at once.
    EXPECT_GE(repaints.times[1] - started, LINE_WORKER_PERIOD);
}

// Two lines, the stop and a third line are all queued before the worker runs; the worker stores
// the first two, ends at the stop without a repaint and drops "three".
TEST(LineWorkerTask, StopDropsTheRestOfItsBatchWithoutARepaint) {
    logging::LogCapture capture;
    FedStore tab;
    const auto& tx = tab.svc->sender();
    ASSERT_TRUE(tx.blocking_send(line_msg(stamped(1, "one"))).ok());
    ASSERT_TRUE(tx.blocking_send(line_msg(stamped(2, "two"))).ok());
    tab.svc->stop();
    ASSERT_TRUE(tx.blocking_send(line_msg(stamped(3, "three"))).ok());
    Repaints repaints;
    auto rt = runtime();
    rt->spawn(run_line_worker(std::move(*tab.receiver), tab.svc, tab.store,
                              repaints.callback(tab.store)));
    // The worker released its end of the queue: sends fail from then on.
    ASSERT_TRUE(eventually([&] { return !tx.blocking_send(line_msg("late")).ok(); }));
    // A single "Closing stream" info record shows that the worker ended exactly once.
    EXPECT_EQ(capture.count(logging::Level::Info, "Closing stream"), 1U);
    EXPECT_EQ(repaints.count(), 0U);
    EXPECT_EQ(test::stored_texts(*tab.store), (std::vector<std::string>{"one", "two"}));
    // search() also needs the queue, so once the worker is gone it fails with the same
    // closed-channel error.
    EXPECT_EQ(tab.svc->search(std::nullopt, "n", "x", Rgba{}).error().message,
              "sending on a closed channel");
}

TEST(LineWorkerTask, EndsWhenEverySenderIsGone) {
    logging::LogCapture capture;
    FedStore tab; // its service sends into another queue
    // The worker reads from a queue of the test's own, so the only sender is tx and dropping it
    // closes the queue.
    auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY);
    Repaints repaints;
    auto rt = runtime();
    rt->spawn(run_line_worker(std::move(rx), tab.svc, tab.store, repaints.callback(tab.store)));
    ASSERT_TRUE(tx.blocking_send(line_msg(stamped(1, "only"))).ok());
    ASSERT_TRUE(eventually([&] { return repaints.count() == 1; }));
    { auto gone = std::move(tx); }
    ASSERT_TRUE(
        eventually([&] { return capture.count(logging::Level::Info, "Closing stream") == 1; }));
    EXPECT_EQ(test::stored_texts(*tab.store), std::vector<std::string>{"only"});
}

// The search sent through the service shows up in the state only after the worker has taken it
// from the queue, and its results then include the line stored before it.
TEST(LineWorkerTask, AddSearchTravelsThroughTheQueue) {
    FedStore tab;
    Repaints repaints;
    auto rt = runtime();
    rt->spawn(run_line_worker(std::move(*tab.receiver), tab.svc, tab.store,
                              repaints.callback(tab.store)));
    ASSERT_TRUE(tab.svc->sender().blocking_send(line_msg(stamped(1, "a timeout here"))).ok());
    ASSERT_TRUE(eventually([&] { return repaints.count() == 1; }));
    ASSERT_TRUE(tab.svc->search(std::nullopt, "timeouts", "timeout", std::nullopt).ok());
    ASSERT_TRUE(eventually([&] { return tab.svc->read()->searches().size() == 1; }));
    const auto s = tab.svc->read()->searches()[0];
    EXPECT_EQ(test::result_texts(*tab.svc, *s), std::vector<std::string>{"a timeout here"});
    tab.svc->stop();
}

} // namespace
} // namespace merovan
