// The take-in of a new search over one million stored lines (the scan over
// the messages under the store's read lock, spread over threads, then the
// marking). bench/take_in_vs_ripgrep.sh sets its times beside `rg -c` on the
// same messages written to a file.
#include "bench_tab.h"

#include "kube_svc/search/take_in.h"

#include <benchmark/benchmark.h>

namespace merovan::bench {
namespace {

LogStore& stored_corpus() {
    static LogStore* store = [] {
        auto* s = new LogStore; // lives for the whole run
        const LogStore::Writer writer = s->writer();
        const auto lines = in_time_order(CorpusGenerator{}.histories(100, 10000));
        const auto src = sources(100);
        std::vector<const LogData*> group;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            group.push_back(&writer.arena().make_line(src[lines[i].container], lines[i].nanos, true,
                                                      lines[i].message, nullptr));
            if (group.size() == 512 || i + 1 == lines.size()) {
                writer.insert(group);
                group.clear();
            }
        }
        return s;
    }();
    return *store;
}

void take_in(benchmark::State& state, const char* pattern) {
    LogStore& store = stored_corpus();
    std::size_t bytes = 0;
    {
        const auto lines = store.read();
        lines.for_range(0, lines.size(),
                        [&](std::size_t, const LogData& l) { bytes += l.data().size(); });
    }
    auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(1);
    std::size_t matches = 0;
    for (auto _ : state) {
        SearchSvc svc{{}, WorkSender{tx}};
        const auto search = test::make_search(pattern, "bench", BENCH_COLOR);
        take_in_search(store.writer(), svc.worker(), search);
        matches = svc.read()->results(*search)->size();
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_TakeInCaseInsensitiveError(benchmark::State& state) {
    take_in(state, "(?i)error");
}
BENCHMARK(BM_TakeInCaseInsensitiveError)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TakeInErrorsPattern(benchmark::State& state) {
    take_in(state, ERRORS_PATTERN);
}
BENCHMARK(BM_TakeInErrorsPattern)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace merovan::bench
