#pragma once
// A log tab's store, search service and work queue for the benchmarks, with
// the two default saved searches ("Errors", "Warnings") active.

#include "log_corpus.h"

#include "config/config.h"
#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"
#include "kube_svc/worker/line_worker.h"
#include "platform/async/bounded_queue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace merovan::bench {

inline constexpr const char* ERRORS_PATTERN = R"(.*\s((?i)error|fatal|failed(?-i))\s.*)";
inline constexpr const char* WARNINGS_PATTERN = R"(.*\s((?i)warn(?-i))\s.*)";

inline SearchPtr bench_search(const char* pattern, const char* name) {
    return std::make_shared<Search>(new_uuid(), compile_query(pattern).value(), name,
                                    Rgba{255, 0, 0, 255}, SEARCH_ICON);
}

struct BenchTab {
    BenchTab() {
        auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY);
        receiver.emplace(std::move(rx));
        store = std::make_shared<LogStore>();
        svc = std::make_shared<SearchSvc>(
            std::vector<SearchPtr>{bench_search(ERRORS_PATTERN, "Errors"),
                                   bench_search(WARNINGS_PATTERN, "Warnings")},
            WorkSender{tx});
        worker.emplace(svc, store);
    }

    std::optional<WorkQueueReceiver> receiver;
    std::shared_ptr<LogStore> store;
    std::shared_ptr<SearchSvc> svc;
    std::optional<LineWorker> worker;
};

// One LineSource per container, shared by its lines as a stream task does.
inline std::vector<LineSourcePtr> sources(std::uint32_t containers) {
    std::vector<LineSourcePtr> out;
    for (std::uint32_t c = 0; c < containers; ++c) {
        out.push_back(std::make_shared<const LineSource>(LineSource{
            "shop-backend-7f9c8d6b5-" + std::to_string(10000 + c), c % 2 ? "sidecar" : "app"}));
    }
    return out;
}

// The lines as the work queue would deliver them, in batches of `batch`.
inline std::vector<std::vector<WorkerMsg>> batches(const std::vector<CorpusLine>& lines,
                                                   const std::vector<LineSourcePtr>& src,
                                                   std::size_t batch = LINE_WORKER_BATCH) {
    std::vector<std::vector<WorkerMsg>> out;
    for (std::size_t i = 0; i < lines.size(); i += batch) {
        auto& b = out.emplace_back();
        b.reserve(batch);
        for (std::size_t k = i; k < std::min(lines.size(), i + batch); ++k) {
            b.emplace_back(LogLine{src[lines[k].container], stream_line(lines[k])});
        }
    }
    return out;
}

} // namespace merovan::bench
