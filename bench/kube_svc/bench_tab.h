#pragma once
// What the line worker's benchmarks feed a tab (test::FedStore): the two
// default saved searches ("Errors", "Warnings") and the corpus's lines as the
// work queue delivers them.

#include "log_corpus.h"

#include "kube_svc/worker/line_worker.h"
#include "tests/support/fed_store.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace merovan::bench {

inline constexpr const char* ERRORS_PATTERN = R"(.*\s((?i)error|fatal|failed(?-i))\s.*)";
inline constexpr const char* WARNINGS_PATTERN = R"(.*\s((?i)warn(?-i))\s.*)";
inline constexpr Rgba BENCH_COLOR{255, 0, 0, 255};

using test::FedStore;

// The searches of a new tab with the default settings.
inline std::vector<SearchPtr> errors_and_warnings() {
    return {test::make_search(ERRORS_PATTERN, "Errors", BENCH_COLOR),
            test::make_search(WARNINGS_PATTERN, "Warnings", BENCH_COLOR)};
}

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
