// The line worker's batch handling without the 350 ms ticks: a batch of 5000
// realistic lines (about 120-byte messages behind their timestamps) from 100
// containers, in time order, with the two default saved searches active.
#include "bench_tab.h"

#include <benchmark/benchmark.h>

namespace merovan::bench {
namespace {

void BM_WorkerBatch(benchmark::State& state) {
    CorpusGenerator gen;
    const auto src = sources(100);
    // Enough distinct lines for many batches; each stored tab gets a fresh
    // store after 200 batches (1M lines) so memory stays bounded.
    const auto corpus = in_time_order(gen.histories(100, 2000));
    std::size_t next = 0;
    std::size_t batches_in_tab = 0;
    auto tab = std::make_unique<FedStore>(errors_and_warnings());
    double message_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (next + LINE_WORKER_BATCH > corpus.size() || batches_in_tab == 200) {
            tab = std::make_unique<FedStore>(errors_and_warnings());
            next = 0;
            batches_in_tab = 0;
        }
        std::vector<CorpusLine> slice(corpus.begin() + static_cast<std::ptrdiff_t>(next),
                                      corpus.begin() +
                                          static_cast<std::ptrdiff_t>(next + LINE_WORKER_BATCH));
        for (const auto& l : slice) {
            message_bytes += static_cast<double>(l.message.size());
        }
        auto batch = std::move(batches(slice, src).front());
        next += LINE_WORKER_BATCH;
        ++batches_in_tab;
        state.ResumeTiming();

        tab->worker().handle_batch(batch);
        batch = {}; // the received lines are freed by the worker too
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LINE_WORKER_BATCH));
    state.counters["msg_bytes"] = benchmark::Counter(
        message_bytes / static_cast<double>(state.iterations() * LINE_WORKER_BATCH));
}
BENCHMARK(BM_WorkerBatch)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
} // namespace merovan::bench
