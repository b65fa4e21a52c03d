// Peak resident memory of a save above its store: 100 stored lines of 4 MiB
// (and of 16 MiB) saved with all three columns into a fresh file in $TMPDIR
// (else /tmp). The store is filled by the real line worker first; the peak is
// then reset (/proc/self/clear_refs) and read back (VmHWM) after the save.
// Target: at most 64 MiB above the store.
#include "kube_svc/search/search_svc.h"
#include "kube_svc/worker/line_worker.h"
#include "views/log/save/save_log_data_view_thread.h"

#include "bench/support/resident_memory.h"
#include "tests/support/fed_store.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace merovan {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t LINES = 100;
constexpr std::size_t MIB = 1024 * 1024;
constexpr double TARGET_MIB = 64.0;

using bench::peak_resident_bytes;
using bench::reset_peak;
using bench::resident_bytes;

// LINES lines of about `line_bytes` each, one second apart, stored one at a
// time by the real line worker (so that only the store grows).
std::shared_ptr<LogStore> long_lines(std::size_t line_bytes) {
    test::FedStore fed;
    const auto source =
        std::make_shared<const LineSource>(LineSource{"api-server-66b4d-x2k4q", "app"});
    std::vector<WorkerMsg> batch;
    for (std::size_t i = 0; i < LINES; ++i) {
        batch.clear();
        batch.emplace_back(
            LogLine{source, fmt::format("2024-05-01T10:{:02}:{:02}.000000000Z {}", i / 60, i % 60,
                                        std::string(line_bytes - 31, 'x'))});
        fed.worker().handle_batch(batch);
    }
    return fed.store;
}

void BM_SaveLongLinesPeakMemory(benchmark::State& state) {
    const std::size_t line_bytes = static_cast<std::size_t>(state.range(0)) * MIB;
    const test::TempDir dir;
    const fs::path path = dir.path() / "saved.log";
    for (auto _ : state) {
        const std::shared_ptr<LogStore> store = long_lines(line_bytes);
        const std::size_t with_store = resident_bytes();
        if (!reset_peak()) {
            state.SkipWithError("cannot reset the peak resident size");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        auto file = SaveFile::create(path.string());
        if (!file || !save_rows(*store, path.string(), std::move(*file), {true, true, true})) {
            state.SkipWithError("the save failed");
            break;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        const std::size_t peak = peak_resident_bytes();
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        state.counters["store_MiB"] = static_cast<double>(with_store) / MIB;
        state.counters["peak_above_store_MiB"] =
            (static_cast<double>(peak) - static_cast<double>(with_store)) / MIB;
        state.counters["line_MiB"] = static_cast<double>(line_bytes) / MIB;
        state.counters["target_MiB"] = TARGET_MIB;
        state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / MIB;
    }
}
BENCHMARK(BM_SaveLongLinesPeakMemory)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merovan
