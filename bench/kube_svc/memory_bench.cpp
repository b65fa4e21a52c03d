// Resident memory per stored line beyond its message bytes: one million lines
// from 100 containers handled by the line worker with the default searches
// active, measured as the growth of the process's resident set.
#include "bench_tab.h"

#include "bench/support/resident_memory.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace merovan::bench {
namespace {

// Built once per process (function-local static) and shared by both benchmarks below: 100
// containers of 10,000 lines each, one million lines in all.
const std::vector<std::vector<CorpusLine>>& corpus() {
    static const auto h = CorpusGenerator{}.histories(100, 10000);
    return h;
}

void measure(benchmark::State& state, const std::vector<CorpusLine>& lines) {
    const auto src = sources(100);
    for (auto _ : state) {
        // Sampled before the FedStore is constructed, so the store's and the searches' own setup
        // count in the growth too.
        const std::size_t before = resident_bytes();
        auto tab = std::make_unique<FedStore>(errors_and_warnings());
        // The lines go in slices of LINE_WORKER_BATCH, with std::min cutting the last slice short
        // when the count is not a multiple of the batch size.
        for (std::size_t i = 0; i < lines.size(); i += LINE_WORKER_BATCH) {
            const std::vector<CorpusLine> slice(
                lines.begin() + static_cast<std::ptrdiff_t>(i),
                lines.begin() +
                    static_cast<std::ptrdiff_t>(std::min(lines.size(), i + LINE_WORKER_BATCH)));
            // Only the first batch that batches() builds from the slice is handed to the worker.
            auto batch = std::move(batches(slice, src).front());
            tab->worker().handle_batch(batch);
        }
        // Sampled before the store and the results are read back, so that reading them adds
        // nothing to the growth.
        const std::size_t after = resident_bytes();
        std::size_t text = 0;
        std::size_t n = 0;
        {
            // The read guard lives only for this block and is released before the search service
            // is read.
            const auto stored = tab->store->read();
            n = stored.size();
            stored.for_range(0, n, [&](std::size_t, const LogData& l) { text += l.data().size(); });
        }
        std::size_t matches = 0;
        {
            const auto s = tab->svc->read();
            for (const auto& search : s->searches()) {
                matches += s->results(*search)->size();
            }
        }
        const double dn = static_cast<double>(n);
        state.counters["lines"] = dn;
        state.counters["text_bytes_per_line"] = static_cast<double>(text) / dn;
        // The resident growth less the message bytes, per line: for example, 200 MB of growth with
        // 120 MB of text over 1,000,000 lines gives 80 bytes per line.
        state.counters["overhead_bytes_per_line"] =
            (static_cast<double>(after - before) - static_cast<double>(text)) / dn;
        // The same difference, taken from the bytes the store reports as mapped rather than from
        // the resident set.
        state.counters["mapped_bytes_per_line"] =
            static_cast<double>(tab->store->bytes_mapped()) / dn - static_cast<double>(text) / dn;
        state.counters["matches"] = static_cast<double>(matches);
        // Keeps the tab, and the memory measured above, from being optimised away before the
        // iteration ends.
        benchmark::DoNotOptimize(tab);
    }
}

void BM_MemoryInOrder(benchmark::State& state) {
    // The same corpus as in BM_MemoryHistories, in the order that in_time_order gives.
    static const auto lines = in_time_order(corpus());
    measure(state, lines);
}
// One iteration, so each figure comes from a single fill of a fresh tab.
BENCHMARK(BM_MemoryInOrder)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryHistories(benchmark::State& state) {
    static const auto lines = as_histories(corpus());
    measure(state, lines);
}
BENCHMARK(BM_MemoryHistories)->Iterations(1)->Unit(benchmark::kMillisecond);

// Lines over 512 KiB get a mapping of their own each: 1,000 lines of 600 KiB
// through the line worker, their cost against their text (target: 1.05 at
// most). The messages are made one at a time, so that only the store grows.
void BM_MemoryLargeLines(benchmark::State& state) {
    constexpr std::size_t LINES = 1000;
    constexpr std::size_t LINE_BYTES = 600 * 1024;
    const auto src = sources(1);
    // 31 bytes are left for the stamp below ("2024-05-01T10:MM:SS.000000000Z "), so each line is
    // exactly 600 * 1024 = 614,400 bytes.
    const std::string message(LINE_BYTES - 31, 'x');
    for (auto _ : state) {
        auto tab = std::make_unique<FedStore>(errors_and_warnings());
        std::vector<WorkerMsg> batch;
        batch.reserve(1);
        // Taken after the FedStore is built, unlike in measure(), so the growth covers only the
        // stored lines.
        const std::size_t before = resident_bytes();
        for (std::size_t i = 0; i < LINES; ++i) {
            char stamp[32];
            // Minutes i / 60 % 60 and seconds i % 60, so i = 999 gives 10:16:39; the 1,000 stamps
            // rise strictly. The 31 characters plus the terminator fit in 32 bytes.
            std::snprintf(stamp, sizeof stamp, "2024-05-01T10:%02zu:%02zu.000000000Z ", i / 60 % 60,
                          i % 60);
            // Each handle_batch call gets exactly one line.
            batch.clear();
            batch.emplace_back(LogLine{src[0], stamp + message});
            tab->worker().handle_batch(batch);
        }
        // Releases whatever the last message still holds before the resident size is sampled.
        batch.clear();
        const std::size_t after = resident_bytes();
        std::size_t text = 0;
        {
            const auto stored = tab->store->read();
            stored.for_range(0, stored.size(),
                             [&](std::size_t, const LogData& l) { text += l.data().size(); });
        }
        const double t = static_cast<double>(text);
        state.counters["text_bytes"] = t;
        state.counters["mapped_to_text"] = static_cast<double>(tab->store->bytes_mapped()) / t;
        state.counters["resident_to_text"] = static_cast<double>(after - before) / t;
        benchmark::DoNotOptimize(tab);
    }
}
BENCHMARK(BM_MemoryLargeLines)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merovan::bench
