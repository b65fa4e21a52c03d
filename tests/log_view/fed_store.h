#pragma once
// A log tab's line store and search service without a cluster: lines and the
// searches the UI sends go through the real line worker, one batch at a time
// on the test's own thread, so every test sees a settled state.

#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"
#include "kube_svc/worker/line_worker.h"
#include "views/log/log_view_source.h"

#include "platform/async/bounded_queue.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace merovan::test {

class FedStore {
public:
    explicit FedStore(std::vector<SearchPtr> searches = {})
        : FedStore(async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY), std::move(searches)) {
    }

    // Stores raw received lines ("<RFC 3339 time> <message>") of one container.
    void add_lines(const std::vector<std::string>& lines, const std::string& pod = "pod-a",
                   const std::string& container = "main") {
        auto source = std::make_shared<const LineSource>(LineSource{pod, container});
        std::vector<WorkerMsg> batch;
        for (const std::string& line : lines) {
            batch.emplace_back(LogLine{source, line});
        }
        worker_.handle_batch(batch);
    }

    // Stores `count` timestamped lines, one per second from 10:00:00,
    // messages "line 0", "line 1", ...
    void add_numbered(std::size_t count, std::size_t first = 0) {
        std::vector<std::string> lines;
        for (std::size_t i = first; i < first + count; ++i) {
            lines.push_back(numbered_line(i));
        }
        add_lines(lines);
    }

    static std::string numbered_line(std::size_t i) {
        return fmt::format("2024-03-05T{:02}:{:02}:{:02}.000000000Z line {}", 10 + i / 3600,
                           i / 60 % 60, i % 60, i);
    }

    // Hands what the UI queued (new searches) to the worker.
    void pump() {
        if (!rx_) {
            return;
        }
        auto batch = rx_->try_take(LINE_WORKER_BATCH);
        if (!batch.empty()) {
            worker_.handle_batch(batch);
        }
    }

    // Ends the worker's side: later sends fail as after Stop.
    void close_queue() { rx_.reset(); }

    LogSource source() const { return LogSource{store, svc}; }

    std::shared_ptr<LogStore> store = std::make_shared<LogStore>();
    std::shared_ptr<SearchSvc> svc;

private:
    FedStore(std::pair<async::BoundedSender<WorkerMsg>, async::BoundedReceiver<WorkerMsg>> queue,
             std::vector<SearchPtr> searches)
        : svc(std::make_shared<SearchSvc>(std::move(searches), WorkSender{std::move(queue.first)})),
          rx_(std::move(queue.second)), worker_(svc, store) {}

    std::optional<async::BoundedReceiver<WorkerMsg>> rx_;
    LineWorker worker_;
};

} // namespace merovan::test
