#pragma once
// The line worker of a log tab: empties the work queue in batches paced by a
// fixed-schedule 350 ms timer, turns each LogLine into a stored LogData
// (matching, parsing, counting, ordered insertion), takes in new searches and
// ends at Stop. The log stream starts it once per tab:
//
//   auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY);
//   auto store = std::make_shared<LogStore>();
//   auto svc = std::make_shared<SearchSvc>(std::move(default_searches), WorkSender{tx});
//   runtime.spawn(run_line_worker(std::move(rx), svc, store, repaint));
//
// LineWorker is the batch handling without the queue and the timer.

#include "kube_svc/search/search_matcher.h"
#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"
#include "kube_svc/worker/worker_msg.h"
#include "platform/async/bounded_queue.h"
#include "platform/async/repaint.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace merovan {

// At most this many messages are handled per batch.
inline constexpr std::size_t LINE_WORKER_BATCH = 5000;
// One batch per tick of this period.
inline constexpr std::chrono::milliseconds LINE_WORKER_PERIOD{350};

using WorkQueueSender = async::BoundedSender<WorkerMsg>;
using WorkQueueReceiver = async::BoundedReceiver<WorkerMsg>;

class LineWorker {
public:
    // Takes the store's writing side and the service's worker side for as
    // long as the worker lives (aborts when another writer of `store` or
    // another worker of `svc` exists).
    LineWorker(std::shared_ptr<SearchSvc> svc, std::shared_ptr<LogStore> store);
    ~LineWorker();
    LineWorker(const LineWorker&) = delete;
    LineWorker& operator=(const LineWorker&) = delete;

    // Handles `batch` in queue order: LogLine and AddSearch as they come;
    // false when it met Stop, whose followers are dropped unhandled.
    bool handle_batch(std::vector<WorkerMsg>& batch);

    // The last sort key this worker parsed.
    std::optional<std::int64_t> last_key() const { return last_key_; }
    // The service's worker side that this worker holds.
    const SearchSvc::Worker& search_worker() const { return search_worker_; }

private:
    struct Pending {
        const LogData* line;
        std::uint32_t first_hit;
        std::uint32_t hits;
    };

    void handle_line(const LogLine& msg);
    void refresh_matcher();
    const SearchSet* search_set_for(const std::vector<int>& hits);
    void flush();

    std::shared_ptr<SearchSvc> svc_;
    std::shared_ptr<LogStore> store_;
    LogStore::Writer writer_;         // the store's only writer, released before store_
    SearchSvc::Worker search_worker_; // the service's only worker, released before svc_
    SearchMatcher matcher_;
    std::optional<std::uint64_t> matcher_generation_;
    std::map<std::vector<int>, const SearchSet*> sets_; // for the current matcher
    std::optional<std::int64_t> last_key_;
    std::optional<std::int64_t> last_minute_; // already in `minutes`
    std::vector<int> hits_scratch_;
    std::vector<Pending> pending_;
    std::vector<int> pending_hits_;
    std::vector<const LogData*> sorted_;
};

// The worker task: one batch per tick (the first tick at once; ticks that
// fell due meanwhile come at once, one per batch), a repaint after each batch,
// and the end with an info record "Closing stream" at Stop or when every
// sender is gone.
boost::asio::awaitable<void>
run_line_worker(WorkQueueReceiver rx, std::shared_ptr<SearchSvc> svc,
                std::shared_ptr<LogStore> store, async::RepaintFn repaint,
                std::chrono::steady_clock::duration period = LINE_WORKER_PERIOD);

} // namespace merovan
