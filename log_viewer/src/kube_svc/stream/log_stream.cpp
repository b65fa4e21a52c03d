/*
 * Sets up a tab's log stream and tears it down. get_log_stream builds the bounded work queue, the
 * stop watch, the store, the search service and the stopped flag. It spawns the start task and
 * returns a handle that shares the stop sender, flag, store and search service. The start task
 * builds the client and spawns a stream task per container, each taking the stop receiver, flag
 * and queue sender. It then spawns the line worker, which alone gets the queue's receiver. stop()
 * raises the signal, sets the flag and stops the search service, then closes the signal.
 */
#include "kube_svc/stream/log_stream.h"

#include "kube_svc/lists/kube_client.h"
#include "kube_svc/lists/kube_svc.h"
#include "kube_svc/worker/line_worker.h"
#include "platform/logging/log.h"
#include "types/saved_search.h"

#include <utility>

namespace merovan {

namespace {

const logging::Logger log{"merovan::kube_svc"};

} // namespace

LogStreamData::LogStreamData(async::WatchSender<bool> stop_tx_,
                             std::shared_ptr<StoppedFlag> stopped_, std::shared_ptr<LogStore> data_,
                             std::shared_ptr<SearchSvc> search_svc_)
    : stop_tx(std::move(stop_tx_)), stopped(std::move(stopped_)), data(std::move(data_)),
      search_svc(std::move(search_svc_)) {}

LogStreamData::~LogStreamData() {
    stop();
}

LogStreamData& LogStreamData::operator=(LogStreamData&& other) noexcept {
    if (this != &other) {
        stop();
        stop_tx = std::move(other.stop_tx);
        stopped = std::move(other.stopped);
        data = std::move(other.data);
        search_svc = std::move(other.search_svc);
    }
    return *this;
}

void LogStreamData::stop() {
    // Null once stop() has run, since it resets `stopped` at its end, or after a move. This makes
    // a second stop a no-op.
    if (!stopped) {
        return; // moved from, or stopped already
    }
    // A failed send is only logged; the flag and the search service are still stopped.
    if (auto raised = stop_tx.send(true); !raised.ok()) {
        log.error("Failed to stop log stream: {}", raised.error().message);
    }
    stopped->set();
    if (search_svc) {
        search_svc->stop(); // waits while the queue is full; no lock of the tab is held
    }
    // Closing the signal wakes the stream tasks once more.
    { const async::WatchSender<bool> released = std::move(stop_tx); }
    stopped.reset();
    // Only this handle's shares are dropped; the line worker and the tab keep theirs.
    data.reset();
    search_svc.reset();
}

LogStreamData KubeSvc::get_log_stream(std::string_view context, const std::vector<PodData>& pods,
                                      std::int64_t since, bool previous,
                                      const std::vector<SavedSearch>& saved_searches,
                                      async::RepaintFn repaint) {
    log.info("Starting log stream");
    auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY);
    auto [stop_tx, stop_rx] = async::make_watch(false);
    auto store = std::make_shared<LogStore>();
    // A copy of the sender for the search service; `tx` itself moves on to the start task and the
    // stream tasks.
    WorkSender svc_sender{tx};
    std::vector<SearchPtr> searches;
    searches.reserve(saved_searches.size());
    for (const SavedSearch& saved : saved_searches) {
        searches.push_back(search_from_saved(saved));
    }
    auto search_svc = std::make_shared<SearchSvc>(std::move(searches), std::move(svc_sender));
    auto stopped = std::make_shared<StoppedFlag>();

    auto start = run_start_task(
        StartTask{&runtime(), std::move(stop_rx), since, std::string(context), pods, std::move(tx),
                  stopped, std::move(rx), search_svc, store, std::move(repaint), previous});
    spawn(std::move(start));
    return LogStreamData{std::move(stop_tx), std::move(stopped), std::move(store),
                         std::move(search_svc)};
}

boost::asio::awaitable<void> run_start_task(StartTask task) {
    // On failure no stream task or line worker is spawned, so the queue's receiver is dropped with
    // the task.
    auto client = co_await get_kube_client(task.context);
    if (!client.ok()) {
        co_return; // silently: the tab receives no lines
    }
    for (const PodData& pod : task.pods) {
        const kube::PodsApi api{*client, pod.namespace_};
        for (const std::string& container : pod.containers) {
            auto stream =
                run_stream_task(StreamTask{pod.name, container, api, task.stop_rx, task.stopped,
                                           task.tx, task.since, task.previous});
            task.runtime->spawn(std::move(stream));
        }
    }
    // Spawned after every stream task; the receiver, store and search service move into it.
    auto worker = run_line_worker(std::move(task.rx), std::move(task.search_svc),
                                  std::move(task.store), std::move(task.repaint));
    task.runtime->spawn(std::move(worker));
}

} // namespace merovan
