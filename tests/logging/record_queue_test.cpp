/*
 * Checks RecordQueue's bounded handoff. try_push fails at once when the queue is full, and take
 * hands over everything queued in one batch along with a stop flag. push_stop may wait a limited
 * time for room, and once it is queued no further record is accepted.
 */
#include "platform/logging/record_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace merovan::logging {
namespace {

using namespace std::chrono_literals;

TEST(RecordQueue, DropsRecordsWhenFullWithoutWaiting) {
    RecordQueue queue{3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(queue.try_push("r" + std::to_string(i)));
    }
    EXPECT_FALSE(queue.try_push("dropped"));
    EXPECT_EQ(queue.len(), 3U);

    const auto batch = queue.take();
    EXPECT_EQ(batch.records, (std::deque<std::string>{"r0", "r1", "r2"}));
    EXPECT_FALSE(batch.stop);
    EXPECT_TRUE(queue.try_push("again")); // room once the writer took them
}

TEST(RecordQueue, StopComesAfterWhatWasQueuedAndLaterRecordsAreDropped) {
    RecordQueue queue{10};
    ASSERT_TRUE(queue.try_push("a"));
    ASSERT_TRUE(queue.push_stop(100ms));
    EXPECT_FALSE(queue.try_push("late"));
    const auto batch = queue.take();
    EXPECT_EQ(batch.records, (std::deque<std::string>{"a"}));
    EXPECT_TRUE(batch.stop);
}

// A full queue with no consumer makes push_stop fail after 20 ms. In the second case a thread
// takes the record after 10 ms, so push_stop succeeds well before its 10 s limit and the next take
// reports stop.
TEST(RecordQueue, StopWaitsBrieflyForRoom) {
    RecordQueue full{1};
    ASSERT_TRUE(full.try_push("a"));
    EXPECT_FALSE(full.push_stop(20ms)); // nobody makes room

    RecordQueue drained{1};
    ASSERT_TRUE(drained.try_push("a"));
    std::thread writer([&] {
        std::this_thread::sleep_for(10ms);
        (void)drained.take();
    });
    EXPECT_TRUE(drained.push_stop(10s)); // room came while it waited
    writer.join();
    EXPECT_TRUE(drained.take().stop);
}

} // namespace
} // namespace merovan::logging
