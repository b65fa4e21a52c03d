#pragma once
// The messages of a log tab's work queue and the blocking sending end that
// the search service holds.
//
//   tx.send(WorkerMsg{LogLine{source, std::move(text)}});   // a stream task
//   svc.add_search(search);                                  // AddSearch, from the UI
//   svc.stop();                                              // Stop, from the stop path

#include "kube_svc/search/search.h"
#include "kube_svc/store/log_data.h"
#include "platform/base/result.h"

#include <cstddef>
#include <memory>
#include <string>
#include <variant>

namespace merovan {

namespace async {
template <class T>
class BoundedSender;
}

// The capacity of a tab's work queue.
inline constexpr std::size_t WORK_QUEUE_CAPACITY = 22000;

// A new search for the worker to run over the stored lines and take in.
struct AddSearch {
    SearchPtr search;
};

// One received log line, without its line feed. `source` names the pod and
// container; a stream task makes one and sends it with every line.
struct LogLine {
    LineSourcePtr source;
    std::string line;

    // A line with a source of its own (tests, one-off senders).
    static LogLine make(std::string pod, std::string container, std::string line);
};

// Ends the worker; messages behind it in its batch are dropped.
struct Stop {};

using WorkerMsg = std::variant<AddSearch, LogLine, Stop>;

// A sending end of the work queue for plain threads (the UI and the stop
// path). Copies share one sender of the queue.
class WorkSender {
public:
    explicit WorkSender(async::BoundedSender<WorkerMsg> sender);
    ~WorkSender();
    WorkSender(const WorkSender&);
    WorkSender& operator=(const WorkSender&);

    // Queues `msg`, waiting while the queue is full; the error carries the
    // queue's text once the worker is gone. Never call it while holding a lock
    // of the tab's store or search service, nor on a runtime thread.
    Result<void> blocking_send(WorkerMsg msg) const;

    // The number of queued messages.
    std::size_t len() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace merovan
