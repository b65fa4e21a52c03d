/*
 * Builds a log tab's store and search service with no cluster behind them. The service gets the
 * sending end of a bounded work queue, and the receiving end stays in `receiver`. add_lines wraps
 * raw lines into LogLine messages that share one LineSource and hands them to the worker as one
 * batch. pump drains what the service queued into the same worker, and that worker is made lazily
 * over the shared store and service. The free helpers build timestamped line text with matching
 * nanosecond sort keys, and read back stored or matched messages.
 */
#include "tests/support/fed_store.h"

#include "types/query.h"
#include "types/uuid.h"
#include "util/time.h"

#include "platform/async/bounded_queue.h"

#include <fmt/format.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace merovan::test {

SearchPtr make_search(std::string_view pattern, std::string name, Rgba color) {
    auto query = compile_query(pattern);
    // A compile error becomes std::invalid_argument whose message starts with the pattern, so a
    // failing test shows which pattern was rejected.
    if (!query) {
        throw std::invalid_argument(std::string(pattern) + ": " + query.error().message);
    }
    // Each call draws a new uuid, so two searches built from the same pattern are still distinct
    // searches.
    return std::make_shared<Search>(new_uuid(), std::move(query).value(), std::move(name), color,
                                    SEARCH_ICON);
}

FedStore::FedStore(std::vector<SearchPtr> searches) {
    // The queue is split here: the sender goes into the service and the receiver is kept for pump,
    // so anything the service sends waits in the queue until a pump call.
    auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY);
    svc = std::make_shared<SearchSvc>(std::move(searches), WorkSender{std::move(tx)});
    receiver.emplace(std::move(rx));
}

FedStore::~FedStore() = default;

void FedStore::add_lines(const std::vector<std::string>& lines, const std::string& pod,
                         const std::string& container) {
    // One LineSource is shared by every line of the call, so all lines of the batch name the same
    // pod and container.
    auto source = std::make_shared<const LineSource>(LineSource{pod, container});
    std::vector<WorkerMsg> batch;
    for (const std::string& line : lines) {
        batch.emplace_back(LogLine{source, line});
    }
    // The whole call is handled as a single batch, synchronously on the caller's thread.
    worker().handle_batch(batch);
}

void FedStore::add_numbered(std::size_t count, std::size_t first) {
    std::vector<std::string> lines;
    // Covers first through first + count - 1. A count of 0 still reaches the worker, as an empty
    // batch.
    for (std::size_t i = first; i < first + count; ++i) {
        lines.push_back(numbered_line(i));
    }
    add_lines(lines);
}

std::string FedStore::numbered_line(std::size_t i) {
    return fmt::format("2024-03-05T{:02}:{:02}:{:02}.000000000Z line {}", 10 + i / 3600,
                       i / 60 % 60, i % 60, i);
}

void FedStore::pump() {
    // After close_queue the receiver is gone, so pump does nothing.
    if (!receiver) {
        return;
    }
    // At most LINE_WORKER_BATCH messages are taken, so a long queue needs further pump calls.
    auto batch = receiver->try_take(LINE_WORKER_BATCH);
    if (!batch.empty()) {
        worker().handle_batch(batch);
    }
}

LineWorker& FedStore::worker() {
    // Made on first use from the current svc and store pointers, so replacing either one after
    // this call does not reach the worker.
    if (!worker_) {
        worker_ = std::make_unique<LineWorker>(svc, store);
    }
    return *worker_;
}

std::string stamped(int second, std::string_view text, int nanos) {
    // Minutes are second / 60, seconds are second % 60, and nanos are padded to nine digits. For
    // example, second 125 with nanos 5 gives "10:02:05.000000005Z".
    return fmt::format("2024-05-01T10:{:02}:{:02}.{:09}Z {}", second / 60, second % 60, nanos,
                       text);
}

std::int64_t stamped_nanos(int second, int nanos) {
    constexpr std::int64_t BASE = 1714557600; // 2024-05-01T10:00:00Z
    // The seconds are added before scaling to nanoseconds. Second 125 with nanos 5 gives (BASE +
    // 125) * 1'000'000'000 + 5, which agrees with stamped for the same arguments.
    return (BASE + second) * 1'000'000'000LL + nanos;
}

std::int64_t nanos_of(int year, unsigned month, unsigned day, int hour, int minute, int second,
                      std::int64_t nanos) {
    using namespace std::chrono;
    // A day past the month's end is not rejected; it rolls into the next month when converted to
    // sys_days.
    const UtcDateTime t =
        sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
        hours{hour} + minutes{minute} + seconds{second} + nanoseconds{nanos};
    return t.time_since_epoch().count();
}

WorkerMsg line_msg(std::string text, std::string pod, std::string container) {
    return WorkerMsg{LogLine::make(std::move(pod), std::move(container), std::move(text))};
}

std::vector<std::string> stored_texts(const LogStore& store) {
    std::vector<std::string> out;
    const auto lines = store.read();
    // Visits the snapshot's lines from index 0 to its size, in store order.
    lines.for_range(0, lines.size(),
                    [&](std::size_t, const LogData& l) { out.emplace_back(l.data()); });
    return out;
}

std::vector<std::string> result_texts(const SearchSvc& svc, const Search& search) {
    std::vector<std::string> out;
    const auto state = svc.read();
    // results is null when the service has no list for this search, and that case yields an empty
    // vector.
    if (const auto* results = state->results(search)) {
        for (const auto& l : *results) {
            out.emplace_back(l->data());
        }
    }
    return out;
}

} // namespace merovan::test
