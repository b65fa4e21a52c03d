#pragma once
// The stream task of one (pod, container) of a log tab: requests the
// container's log with timestamps, follows it, sends every line into the
// tab's work queue, holds back while the queue is nearly full and reopens the
// request when a live stream ends without a sign that it should stop.
//
//   runtime.spawn(run_stream_task(StreamTask{pod, container, PodsApi{client, ns},
//                                            stop_rx, stopped, tx, since, previous}));
//
// What stops one stream (no new complete line in an opening, previous logs,
// a Status last line whose code is not 200, an HTTP status that is not 2xx,
// a read error, a line worker that is gone) stops that stream only; the
// tab's stopped flag and stop signal, raised when the tab's stream is
// destroyed, stop every stream of the tab.

#include "kube_svc/worker/worker_msg.h"
#include "platform/async/bounded_queue.h"
#include "platform/async/watch.h"
#include "platform/kube/client.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace merovan {

// More queued messages than this after a send make a stream task pause.
inline constexpr std::size_t QUEUE_PAUSE_THRESHOLD = 20000;
// The length of that pause.
inline constexpr std::chrono::milliseconds QUEUE_PAUSE{200};
// A reopened live stream asks for this many seconds of history again.
inline constexpr std::int64_t REOPEN_SINCE_SECONDS = 5;
// A previous-logs request asks for this many lines.
inline constexpr std::int64_t PREVIOUS_TAIL_LINES = 50000;

// The stopped flag of a log tab, behind a read/write lock: false until the
// tab's stream is stopped, then true for good. Held only for one read or
// write, never across a wait.
class StoppedFlag {
public:
    // Whether the tab's stream was stopped.
    bool is_set() const {
        const std::shared_lock lock(mutex_);
        return set_;
    }
    // Marks the tab's stream as stopped.
    void set() {
        const std::unique_lock lock(mutex_);
        set_ = true;
    }

private:
    mutable std::shared_mutex mutex_;
    bool set_ = false;
};

// The query of one log request: the container, follow, and either the
// previous instance's last PREVIOUS_TAIL_LINES lines or `since_seconds` of
// history; always with timestamps.
kube::LogOptions log_options(const std::string& container, bool previous,
                             std::int64_t since_seconds);

// Which lines of a stream were delivered, so that an opening that repeats the
// last seconds (a reopen) does not deliver them twice, and loses none:
// delivered timestamped lines of the last DELIVERED_WINDOW before the newest
// one are remembered (as a hash of the whole line with its time), and in a
// reopened opening a line at or before the newest timestamp delivered before
// the reopen is dropped only when it equals a remembered line that no other
// line of this opening has matched yet. A line's timestamp is the one
// leading_log_timestamp reads (util/log_timestamp.h), the time the line worker
// stores the line under; lines without one are never dropped. Two lines are
// told apart by time and text only, so a line that repeats an older one
// exactly (same nanosecond, same text) can come twice but is never lost.
class DeliveredLines {
public:
    // How far back from the newest delivered timestamp lines are remembered:
    // more than the REOPEN_SINCE_SECONDS a reopen asks for again.
    static constexpr std::int64_t DELIVERED_WINDOW_NANOS = 10'000'000'000;

    // A new opening whose first lines may repeat delivered ones.
    void reopen();
    // Whether `line` is to be delivered; a delivered line is recorded.
    bool admit(std::string_view line);
    // How many delivered lines are remembered.
    std::size_t remembered() const { return entries_.size(); }

private:
    struct Entry {
        std::int64_t nanos;
        std::uint64_t hash; // of the whole line
        bool matched;       // repeated in the current reopened opening
    };

    void record(std::int64_t nanos, std::uint64_t hash);

    bool overlap_ = false;              // in a reopened opening
    std::int64_t boundary_ = INT64_MIN; // newest timestamp delivered before the reopen
    std::int64_t newest_ = INT64_MIN;   // newest timestamp delivered
    std::deque<Entry> entries_;         // in delivery order
    std::uint64_t front_seq_ = 0;       // the number of entries_.front()
    std::unordered_multimap<std::uint64_t, std::uint64_t> index_; // hash -> number, per reopen
};

// What one stream task owns.
struct StreamTask {
    std::string pod;
    std::string container;
    kube::PodsApi api; // the tab's client bound to the pod's namespace
    async::WatchReceiver<bool> stop_rx;
    std::shared_ptr<StoppedFlag> stopped;
    async::BoundedSender<WorkerMsg> tx;
    std::int64_t since = 0; // seconds of history for the first request (live logs)
    bool previous = false;  // read the previous container instance's log
};

// Runs one stream task until its stream ends for good (see the top).
boost::asio::awaitable<void> run_stream_task(StreamTask task);

} // namespace merovan
