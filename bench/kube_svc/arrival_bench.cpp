// One million lines from 100 containers, handled by the line worker in
// batches of 5000: once in time order and once as 100 contiguous
// per-container histories over the same half hour (the shape of a history
// load, where nearly every line lands inside the store). Reports both times,
// their ratio (histories / ordered) and the longest hold of the store's
// write lock. The store-only variant inserts ready lines the same way.
#include "bench_tab.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace merovan::bench {
namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::vector<CorpusLine>>& corpus() {
    static const auto h = CorpusGenerator{}.histories(100, 10000);
    return h;
}

struct Run {
    double seconds;
    std::chrono::nanoseconds longest_hold;     // wall clock, preemption included
    std::chrono::nanoseconds longest_hold_cpu; // the writing thread's CPU time
};

void report(benchmark::State& state, const Run& ordered, const Run& histories) {
    state.SetIterationTime(histories.seconds);
    state.counters["ordered_s"] = ordered.seconds;
    state.counters["histories_s"] = histories.seconds;
    state.counters["ratio"] = histories.seconds / ordered.seconds;
    state.counters["max_hold_us"] =
        static_cast<double>(std::max(ordered.longest_hold, histories.longest_hold).count()) / 1e3;
    state.counters["max_hold_cpu_us"] =
        static_cast<double>(
            std::max(ordered.longest_hold_cpu, histories.longest_hold_cpu).count()) /
        1e3;
}

Run run_worker(const std::vector<CorpusLine>& lines) {
    const auto src = sources(100);
    auto all = batches(lines, src);
    FedStore tab{errors_and_warnings()};
    const auto start = Clock::now();
    for (auto& b : all) {
        tab.worker().handle_batch(b);
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return {s, tab.store->longest_write_hold(), tab.store->longest_write_hold_cpu()};
}

void BM_WorkerArrival(benchmark::State& state) {
    const auto ordered_lines = in_time_order(corpus());
    const auto history_lines = as_histories(corpus());
    for (auto _ : state) {
        const Run ordered = run_worker(ordered_lines);
        const Run histories = run_worker(history_lines);
        report(state, ordered, histories);
    }
}
BENCHMARK(BM_WorkerArrival)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The store alone: ready lines inserted as the worker does (groups of 512,
// stable-sorted by key). Also gives the spread of the per-group insert time
// (the write lock's hold, plus taking it).
struct StoreRun {
    Run run;
    double p50_us;
    double p99_us;
};

StoreRun run_store(const std::vector<CorpusLine>& lines) {
    const auto src = sources(100);
    LogStore store;
    const LogStore::Writer writer = store.writer();
    std::vector<const LogData*> made;
    made.reserve(lines.size());
    for (const auto& l : lines) {
        made.push_back(
            &writer.arena().make_line(src[l.container], l.nanos, true, l.message, nullptr));
    }
    std::vector<double> holds;
    double total = 0;
    std::vector<const LogData*> group;
    for (std::size_t i = 0; i < made.size(); i += 512) {
        group.assign(made.begin() + static_cast<std::ptrdiff_t>(i),
                     made.begin() + static_cast<std::ptrdiff_t>(std::min(made.size(), i + 512)));
        const auto start = Clock::now();
        std::stable_sort(group.begin(), group.end(), [](const LogData* a, const LogData* b) {
            return a->sort_key() < b->sort_key();
        });
        const auto sorted = Clock::now();
        writer.insert(group);
        const auto end = Clock::now();
        total += std::chrono::duration<double>(end - start).count();
        holds.push_back(std::chrono::duration<double, std::micro>(end - sorted).count());
    }
    std::sort(holds.begin(), holds.end());
    return {{total, store.longest_write_hold(), store.longest_write_hold_cpu()},
            holds[holds.size() / 2],
            holds[holds.size() * 99 / 100]};
}

void BM_StoreArrival(benchmark::State& state) {
    const auto ordered_lines = in_time_order(corpus());
    const auto history_lines = as_histories(corpus());
    for (auto _ : state) {
        const StoreRun ordered = run_store(ordered_lines);
        const StoreRun histories = run_store(history_lines);
        report(state, ordered.run, histories.run);
        state.counters["histories_insert_p50_us"] = histories.p50_us;
        state.counters["histories_insert_p99_us"] = histories.p99_us;
    }
}
BENCHMARK(BM_StoreArrival)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merovan::bench
