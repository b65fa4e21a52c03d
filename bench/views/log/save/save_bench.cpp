// Saving 1,000,000 stored lines (about 120-byte messages, all three columns)
// through the save thread's work, against writing the very same bytes into a
// file with 1 MiB writes: the save must take at most 2x as long. Both write
// into the page cache of a fresh (truncated) file in $TMPDIR (else /tmp).
// BM_SaveVsLargeWrites runs the two in turn and reports their ratio.
#include "kube_svc/search/search_svc.h"
#include "kube_svc/worker/line_worker.h"
#include "views/log/save/save_log_data_view_thread.h"

#include "platform/base/check.h"
#include "platform/logging/log.h"
#include "tests/support/fed_store.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace merovan {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t LINES = 1'000'000;
constexpr std::size_t LARGE_WRITE = 1 << 20;
constexpr SaveColumns ALL_COLUMNS{true, true, true};

// A stream line of about 120 bytes, 50 lines a second, varied fractions.
std::string line_at(std::size_t i) {
    const std::size_t s = i / 50;
    const char* level = i % 7 == 0 ? "ERROR" : i % 11 == 0 ? "WARN" : "INFO";
    return fmt::format("2024-05-01T{:02}:{:02}:{:02}.{:09}Z {} [worker-{}] request {} handled for "
                       "tenant {} in {} ms{}",
                       s / 3600 % 24, s / 60 % 60, s % 60, (i % 50) * 20'000'017, level, i % 16, i,
                       i % 5000, i % 900, i % 13 == 0 ? " after timeout" : "");
}

// A million lines from four containers, stored by the real line worker.
std::shared_ptr<LogStore> million_lines() {
    test::FedStore fed;
    std::vector<LineSourcePtr> sources;
    for (int c = 0; c < 4; ++c) {
        sources.push_back(std::make_shared<const LineSource>(
            LineSource{fmt::format("api-server-66b4d-x{}k4q", c), "app"}));
    }
    for (std::size_t first = 0; first < LINES; first += LINE_WORKER_BATCH) {
        std::vector<WorkerMsg> batch;
        for (std::size_t i = first; i < std::min(LINES, first + LINE_WORKER_BATCH); ++i) {
            batch.emplace_back(LogLine{sources[i % sources.size()], line_at(i)});
        }
        fed.worker().handle_batch(batch);
    }
    return fed.store;
}

struct Fixture {
    Fixture() {
        // The first save gives the bytes the large writes write.
        save();
        bytes = test::read_file(saved);
    }

    double save() const {
        const auto start = Clock::now();
        auto file = SaveFile::create(saved.string());
        MEROVAN_CHECK(file && save_rows(*store, saved.string(), std::move(*file), ALL_COLUMNS),
                      "the benchmark's save failed");
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    double large_writes() const {
        const auto start = Clock::now();
        auto file = SaveFile::create(copied.string());
        MEROVAN_CHECK(file.ok(), "the benchmark's copy could not be created");
        for (std::size_t at = 0; at < bytes.size(); at += LARGE_WRITE) {
            MEROVAN_CHECK(file->write_all(std::string_view(bytes).substr(at, LARGE_WRITE)).ok(),
                          "the benchmark's copy could not be written");
        }
        MEROVAN_CHECK(file->close().ok(), "the benchmark's copy could not be closed");
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    std::shared_ptr<LogStore> store = million_lines();
    test::TempDir dir;
    fs::path saved = dir.path() / "saved.log";
    fs::path copied = dir.path() / "copied.log";
    std::string bytes;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SaveMillionLines(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.SetIterationTime(f.save());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_SaveMillionLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LargeWritesSameBytes(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.SetIterationTime(f.large_writes());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_LargeWritesSameBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The two in turn, so that both see the same machine load; the time is the
// save's, `ratio` the median of save / large writes over the iterations.
void BM_SaveVsLargeWrites(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<double> ratios;
    for (auto _ : state) {
        const double saved = f.save();
        const double copied = f.large_writes();
        ratios.push_back(saved / copied);
        state.SetIterationTime(saved);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["target"] = 2.0;
    state.counters["MB"] = static_cast<double>(f.bytes.size()) / 1e6;
}
BENCHMARK(BM_SaveVsLargeWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
} // namespace merovan
