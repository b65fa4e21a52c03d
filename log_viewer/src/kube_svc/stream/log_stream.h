#pragma once
// The log stream of one log tab: KubeSvc::get_log_stream sets it up on the UI
// thread and returns its handle, LogStreamData; on the runtime a start task
// builds the tab's Kubernetes client, starts one stream task per (pod,
// container) and then the line worker. Destroying the handle stops it all.
//
//   LogStreamData stream = kube_svc.get_log_stream(context, pods, since, previous,
//                                                  default_searches(config), repaint);
//   {
//       const auto lines = stream.data->read();      // the tab's LogStore
//       ...
//   }
//   const WorkSender sender = stream.search_svc->sender();
//   (void)stream.search_svc->search(std::nullopt, text, pattern, std::nullopt);  // no lock held
//
// The handle is owned by the tab (LogView) and destroyed on the UI thread.

#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"
#include "kube_svc/stream/stream_task.h"
#include "kube_svc/worker/worker_msg.h"
#include "platform/async/bounded_queue.h"
#include "platform/async/repaint.h"
#include "platform/async/runtime.h"
#include "platform/async/watch.h"
#include "types/pod_data.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace merovan {

// What a log tab holds of its running stream. Destroying it (or assigning
// over it) stops the stream, in this order: raises the stop signal ("Failed
// to stop log stream: " + error when no stream task listens any more), sets
// the stopped flag, sends Stop to the line worker through the search service
// ("Failed to stop search svc: " + error when the worker is gone), then
// releases the signal, which wakes the stream tasks once more. The tab keeps
// reading `data` and `search_svc` through its own shares.
class LogStreamData {
public:
    LogStreamData(async::WatchSender<bool> stop_tx, std::shared_ptr<StoppedFlag> stopped,
                  std::shared_ptr<LogStore> data, std::shared_ptr<SearchSvc> search_svc);
    ~LogStreamData();
    LogStreamData(LogStreamData&& other) noexcept = default;
    LogStreamData& operator=(LogStreamData&& other) noexcept;
    LogStreamData(const LogStreamData&) = delete;
    LogStreamData& operator=(const LogStreamData&) = delete;

    // The stop signal's sending end: false until the stream is stopped.
    async::WatchSender<bool> stop_tx;
    // The tab's stopped flag: once set, no stream of the tab reopens.
    std::shared_ptr<StoppedFlag> stopped;
    // The tab's stored lines, written by its line worker; empty at first.
    std::shared_ptr<LogStore> data;
    // The tab's search service: the default saved searches at first; its
    // sender() reaches the line worker.
    std::shared_ptr<SearchSvc> search_svc;

private:
    void stop();
};

// What the start task of a tab's stream is handed.
struct StartTask {
    async::Runtime* runtime; // where the stream tasks and the line worker run
    async::WatchReceiver<bool> stop_rx;
    std::int64_t since = 0;
    std::string context;
    std::vector<PodData> pods;
    async::BoundedSender<WorkerMsg> tx;
    std::shared_ptr<StoppedFlag> stopped;
    async::BoundedReceiver<WorkerMsg> rx;
    std::shared_ptr<SearchSvc> search_svc;
    std::shared_ptr<LogStore> store;
    async::RepaintFn repaint;
    bool previous = false;
};

// Builds the client for the context (on failure it ends without a record:
// no stream task and no line worker run), starts one stream task per
// container of each pod, in order, then the line worker, and ends.
boost::asio::awaitable<void> run_start_task(StartTask task);

} // namespace merovan
