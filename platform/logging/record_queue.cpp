/*
 * One mutex guards the deque and the stop and closed flags. Writing threads call try_push, and the
 * writer thread loops on take. push_stop or close ends the queue, and after that try_push drops
 * every record.
 */
#include "platform/logging/record_queue.h"

#include <algorithm>
#include <utility>

namespace merovan::logging {

// A capacity of 0 becomes 1; otherwise push_stop's wait for fewer records than the capacity could
// never succeed.
RecordQueue::RecordQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

bool RecordQueue::try_push(std::string record) {
    {
        const std::lock_guard lock(mutex_);
        if (stop_queued_ || closed_ || records_.size() >= capacity_) {
            return false;
        }
        records_.push_back(std::move(record));
    }
    ready_.notify_one();
    return true;
}

bool RecordQueue::push_stop(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        // The stop request takes a place of its own, like a record.
        if (!room_.wait_for(lock, timeout, [&] { return records_.size() < capacity_; })) {
            return false;
        }
        stop_queued_ = true;
    }
    ready_.notify_one();
    return true;
}

void RecordQueue::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_one();
}

RecordQueue::Batch RecordQueue::take() {
    Batch batch;
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !records_.empty() || stop_queued_ || closed_; });
        // Swapping hands over every queued record in order and leaves the queue empty. The flags
        // stay set, so each later take returns at once with stop true.
        batch.records.swap(records_);
        batch.stop = stop_queued_ || closed_;
    }
    room_.notify_all();
    return batch;
}

std::size_t RecordQueue::len() const {
    const std::lock_guard lock(mutex_);
    return records_.size();
}

} // namespace merovan::logging
