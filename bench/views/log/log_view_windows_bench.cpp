// The log tab's floating windows over small and large stores: one headless
// frame of an open findings window whose search matched 1,000 or 1,000,000
// lines (virtual rows, no copy of the result list per frame), and building
// the "Log Details" text for a line of a store of 2,000 or 2,000,000 lines
// (100 lines read, never the whole store). Each pair must cost the same.
#include "kube_svc/worker/line_worker.h"
#include "views/log/detail_log_view.h"
#include "views/log/findings_view.h"

#include "platform/gui/testing/headless_frame.h"
#include "tests/support/fed_store.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace merovan {
namespace {

// A stream line of about 120 bytes; every 7th an error.
std::string line_at(std::size_t i) {
    const std::size_t s = i / 50; // 50 lines a second
    const char* level = i % 7 == 0 ? "ERROR" : "INFO";
    return fmt::format("2024-05-01T{:02}:{:02}:{:02}.{:09}Z {} [worker-{}] request {} handled for "
                       "tenant {} in {} ms",
                       s / 3600 % 24, s / 60 % 60, s % 60, (i % 50) * 20'000'000, level, i % 16, i,
                       i % 5000, i % 900);
}

// A store of `lines` lines taken in by the real line worker, with one search
// ("request", matching every line) active from the start.
struct StoreFixture {
    explicit StoreFixture(std::size_t lines) {
        const auto source = std::make_shared<const LineSource>(LineSource{"api-7f9c", "app"});
        for (std::size_t i = 0; i < lines; i += LINE_WORKER_BATCH) {
            std::vector<WorkerMsg> batch;
            for (std::size_t k = i; k < std::min(lines, i + LINE_WORKER_BATCH); ++k) {
                batch.emplace_back(LogLine{source, line_at(k)});
            }
            fed.worker().handle_batch(batch);
        }
    }

    SearchPtr search = test::make_search("request", "request", Rgba{255, 0, 0, 255});
    test::FedStore fed{{search}};
    std::shared_ptr<LogStore> store = fed.store;
    std::shared_ptr<SearchSvc> svc = fed.svc;
};

// Argument: the lines the search matched (= the stored lines).
void BM_FindingsWindowFrame(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    StoreFixture fixture{lines};
    gui::test::HeadlessFrame h{ImVec2(1600, 800)};
    FindingsView findings;
    findings.search_svc = fixture.svc;
    auto draw = [&] {
        gui::test::draw_filling_display("tab", [&] { findings.show_windows_internal(); });
    };
    h.frame(draw);
    findings.select(fixture.search->id);
    for (int i = 0; i < 5; ++i) {
        h.frame(draw);
    }
    for (auto _ : state) {
        h.frame(draw);
    }
    state.counters["results"] =
        static_cast<double>(fixture.svc->read()->results(*fixture.search)->size());
}
BENCHMARK(BM_FindingsWindowFrame)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->ArgName("results")
    ->Unit(benchmark::kMicrosecond);

// Argument: stored lines. Opens the middle line with every prefix on.
void BM_DetailsText(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    StoreFixture fixture{lines};
    DetailLogView detail;
    detail.row = lines / 2;
    detail.show_pod = detail.show_container = detail.show_timestamp = true;
    for (auto _ : state) {
        const auto guard = fixture.store->read();
        set_detail_log_data(detail, guard);
        benchmark::DoNotOptimize(detail.text->data());
    }
    state.counters["text_bytes"] = static_cast<double>(detail.text->size());
}
BENCHMARK(BM_DetailsText)
    ->Arg(2'000)
    ->Arg(2'000'000)
    ->ArgName("lines")
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merovan
