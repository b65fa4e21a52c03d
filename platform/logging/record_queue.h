#pragma once
// The log queue between every writing thread and the log writer thread: a
// bounded FIFO of finished record lines. A record that finds it full is
// dropped; no writing thread ever waits. The stop request is the one entry
// that may wait (briefly) for room.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace merovan::logging {

class RecordQueue {
public:
    explicit RecordQueue(std::size_t capacity);

    // Queues a record unless the queue is full, stopping or closed; never
    // waits. False when the record was dropped.
    bool try_push(std::string record);

    // Queues the stop request behind every queued record, waiting at most
    // `timeout` for room. From then on records are dropped.
    bool push_stop(std::chrono::milliseconds timeout);

    // Ends the writer once it has written what is queued, without a stop
    // request; records are dropped from then on.
    void close();

    // What the writer takes at once: the queued records in order and whether
    // the stop request (or close) came after them.
    struct Batch {
        std::deque<std::string> records;
        bool stop = false;
    };
    // Waits until something is queued (or the queue is closed) and takes it.
    Batch take();

    // The number of queued records.
    std::size_t len() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_; // the writer waits for entries
    std::condition_variable room_;  // the stop request waits for room
    std::deque<std::string> records_;
    const std::size_t capacity_;
    bool stop_queued_ = false;
    bool closed_ = false;
};

} // namespace merovan::logging
