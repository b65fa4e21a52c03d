// Nanoseconds per line of the timestamp reading that the line worker and the
// stream's repeat filter share: the stamp alone, a whole line split by the
// line pattern (its regex-free way), and the repeat filter's admission of a
// line in a first opening. Lines of the benchmark corpus, as a stream sends
// them.
#include "kube_svc/store/log_line_pattern.h"
#include "kube_svc/stream/repeat_filter.h"
#include "log_corpus.h"
#include "util/log_timestamp.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace merovan::bench {
namespace {

// 100,000 lines of 100 containers in time order, as a stream sends them.
const std::vector<std::string>& lines() {
    static const std::vector<std::string> all = [] {
        CorpusGenerator gen;
        std::vector<std::string> out;
        for (const auto& l : in_time_order(gen.histories(100, 1000))) {
            out.push_back(stream_line(l));
        }
        return out;
    }();
    return all;
}

void BM_ParseLogTimestamp(benchmark::State& state) {
    const auto& all = lines();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& line = all[i];
        i = i + 1 == all.size() ? 0 : i + 1;
        benchmark::DoNotOptimize(
            parse_log_timestamp(std::string_view(line).substr(0, LOG_TIMESTAMP_SIZE)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseLogTimestamp);

void BM_ParseLogLine(benchmark::State& state) {
    const auto& all = lines();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& line = all[i];
        i = i + 1 == all.size() ? 0 : i + 1;
        benchmark::DoNotOptimize(parse_log_line(line));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseLogLine);

// Includes hashing the line and remembering it for the window.
void BM_RepeatFilterAdmit(benchmark::State& state) {
    const auto& all = lines();
    std::size_t i = 0;
    DeliveredLines filter;
    for (auto _ : state) {
        if (i == 0) {
            state.PauseTiming();
            filter = DeliveredLines{}; // times start again from the first line
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(filter.admit(all[i]));
        i = i + 1 == all.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatFilterAdmit);

} // namespace
} // namespace merovan::bench
