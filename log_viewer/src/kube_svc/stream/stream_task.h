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
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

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
