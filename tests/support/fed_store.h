#pragma once
// A log tab's line store and search service without a cluster, around a real
// work queue, and lines in the stream's format: what the tests and the
// benchmarks of the line worker, the search service and the log tab share.
//
//   test::FedStore fed({test::make_search("error", "Errors")});
//   fed.add_numbered(3); // through the real line worker, on this thread
//   fed.pump();          // what the UI queued (a new search) reaches the worker
//
// Lines and searches go through the real line worker one batch at a time on
// the caller's thread, so every test sees a settled state. The worker is made
// at its first use and then holds the store's only writer and the service's
// only worker side: a test that runs the worker task itself hands it
// `receiver` and never feeds the fixture.

#include "kube_svc/search/search.h"
#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"
#include "kube_svc/worker/line_worker.h"
#include "kube_svc/worker/worker_msg.h"
#include "views/log/log_view_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::test {

// A search with a fresh id over `pattern` (throws std::invalid_argument when
// the pattern does not compile).
SearchPtr make_search(std::string_view pattern, std::string name = "s",
                      Rgba color = Rgba{1, 2, 3, 255});

class FedStore {
public:
    explicit FedStore(std::vector<SearchPtr> searches = {});
    ~FedStore();
    FedStore(const FedStore&) = delete;
    FedStore& operator=(const FedStore&) = delete;

    // Stores raw received lines ("<RFC 3339 time> <message>") of one container.
    void add_lines(const std::vector<std::string>& lines, const std::string& pod = "pod-a",
                   const std::string& container = "main");
    // Stores `count` timestamped lines, one per second from 2024-03-05
    // 10:00:00 on, messages "line <first>", "line <first + 1>", ...
    void add_numbered(std::size_t count, std::size_t first = 0);
    // The received form of numbered line `i`.
    static std::string numbered_line(std::size_t i);

    // Hands what the UI queued (new searches) to the worker.
    void pump();
    // Ends the worker's side: later sends fail as after Stop.
    void close_queue() { receiver.reset(); }

    // The fixture's line worker, made at the first call.
    LineWorker& worker();
    LogSource source() const { return LogSource{store, svc}; }

    std::shared_ptr<LogStore> store = std::make_shared<LogStore>();
    std::shared_ptr<SearchSvc> svc;
    // The worker's end of the work queue (the search service holds the other).
    std::optional<WorkQueueReceiver> receiver;

private:
    std::unique_ptr<LineWorker> worker_;
};

// "2024-05-01T10:MM:SS.NNNNNNNNNZ text": a stream line at second `second`
// (0..3599 after 10:00) plus `nanos`.
std::string stamped(int second, std::string_view text, int nanos = 0);
// The nanoseconds since the epoch of stamped(second, ..., nanos).
std::int64_t stamped_nanos(int second, int nanos = 0);
// The nanoseconds since the epoch of a UTC date and time: a line's sort key.
std::int64_t nanos_of(int year, unsigned month, unsigned day, int hour, int minute, int second,
                      std::int64_t nanos);
// A received line of a container of its own.
WorkerMsg line_msg(std::string text, std::string pod = "pod", std::string container = "c");

// The messages of the stored lines, in store order.
std::vector<std::string> stored_texts(const LogStore& store);
// The messages of a search's results, in list order.
std::vector<std::string> result_texts(const SearchSvc& svc, const Search& search);

} // namespace merovan::test
