// One headless frame of a log tab over a real line store with three live
// searches, for a small and a large store, following the newest line or
// scrolled to the middle: a frame must cost the same whatever the store
// holds. And the UI's wait for the store's lock while lines stream in at the
// line worker's full pacing rate.
#include "app_ctx.h"
#include "kube_svc/worker/line_worker.h"
#include "views/log/log_view.h"

#include "platform/async/runtime.h"
#include "platform/gui/testing/headless_frame.h"
#include "tests/support/fed_store.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace merovan {
namespace {

using Clock = std::chrono::steady_clock;

// Three searches, each named by its pattern.
std::vector<SearchPtr> three_searches() {
    const auto named = [](const char* pattern, Rgba color) {
        return test::make_search(pattern, pattern, color);
    };
    return {named("(?i)error", Rgba{255, 0, 0, 255}),
            named(".*\\s((?i)warn(?-i))\\s.*", Rgba{207, 111, 57, 255}),
            named("timeout", Rgba{0, 120, 255, 255})};
}

// A stream line of about 120 bytes; every 7th an error, every 11th a warning.
std::string line_at(std::size_t i) {
    const std::size_t s = i / 50; // 50 lines a second
    const char* level = i % 7 == 0 ? "ERROR" : i % 11 == 0 ? "WARN" : "INFO";
    return fmt::format("2024-05-01T{:02}:{:02}:{:02}.{:09}Z {} [worker-{}] request {} handled for "
                       "tenant {} in {} ms{}",
                       s / 3600 % 24, s / 60 % 60, s % 60, (i % 50) * 20'000'000, level, i % 16, i,
                       i % 5000, i % 900, i % 13 == 0 ? " after timeout" : "");
}

std::vector<WorkerMsg> batch_of(std::size_t first, std::size_t count) {
    static const auto sources = [] {
        std::vector<LineSourcePtr> s;
        for (int c = 0; c < 4; ++c) {
            s.push_back(std::make_shared<const LineSource>(
                LineSource{fmt::format("api-server-66b4d-x{}k4q", c), "app"}));
        }
        return s;
    }();
    std::vector<WorkerMsg> batch;
    batch.reserve(count);
    for (std::size_t i = first; i < first + count; ++i) {
        batch.emplace_back(LogLine{sources[i % sources.size()], line_at(i)});
    }
    return batch;
}

// A tab with `lines` stored lines, drawn in a 1600 x 800 headless frame.
struct TabFixture {
    explicit TabFixture(std::size_t lines) {
        for (std::size_t i = 0; i < lines; i += LINE_WORKER_BATCH) {
            auto batch = batch_of(i, std::min(LINE_WORKER_BATCH, lines - i));
            fed.worker().handle_batch(batch);
        }
        view.attach(fed.source());
    }

    void draw() {
        gui::test::draw_filling_display("tab", [&] { view.show(ctx); });
    }
    void frame() {
        h.frame([&] { draw(); });
    }

    test::FedStore fed{three_searches()};
    std::shared_ptr<LogStore> store = fed.store;
    gui::test::HeadlessFrame h{ImVec2(1600, 800)};
    AppCtx ctx{SharedConfig{default_config()}, nullptr};
    LogView view{ctx.next_id(), ctx.subscribe_updates()};
};

// Arguments: stored lines; 1 = following the newest line, 0 = scrolled to the middle.
void BM_LogTabFrame(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    TabFixture tab{lines};
    tab.view.show_pod = true;
    tab.view.hidden_columns = {LogColumn::Actions};
    if (state.range(1) == 0) {
        tab.view.follow = false;
        tab.view.findings.jump =
            JumpToLine{JumpKind::ScrollOnly, tab.store->read().at(lines / 2).id()};
        tab.frame();
        tab.view.findings.jump.reset();
    }
    for (int i = 0; i < 5; ++i) {
        tab.frame();
    }
    for (auto _ : state) {
        tab.frame();
    }
    state.counters["rows_drawn"] =
        static_cast<double>(tab.view.last_visible_row - tab.view.first_visible_row + 1);
}
BENCHMARK(BM_LogTabFrame)
    ->ArgsProduct({{2'000, 2'000'000}, {1, 0}})
    ->ArgNames({"lines", "follow"})
    ->Unit(benchmark::kMicrosecond);

// Lines stream in through the real line worker as fast as its pacing takes
// them (the queue stays full) while the UI draws frames; counts how long
// the UI waited for the store's read lock at the start of each frame.
void BM_StoreLockWaitWhileStreaming(benchmark::State& state) {
    auto runtime = std::move(async::Runtime::create(2).value());
    TabFixture tab{0};
    // A second tab's store and search service, filled by the worker task.
    test::FedStore streamed{three_searches()};
    const auto& svc = streamed.svc;
    const auto& store = streamed.store;
    tab.view.attach(streamed.source());
    runtime->spawn(run_line_worker(std::move(*streamed.receiver), svc, store, [] {}));

    std::atomic<bool> stop{false};
    std::thread producer([&, sender = svc->sender()] {
        for (std::size_t i = 0; !stop.load(); i += 100) {
            for (WorkerMsg& msg : batch_of(i, 100)) {
                if (stop.load() || !sender.blocking_send(std::move(msg))) {
                    return;
                }
            }
        }
    });
    // The queue fills and the worker runs at its pacing rate.
    while (svc->sender().len() < WORK_QUEUE_CAPACITY / 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    Clock::duration longest{};
    Clock::duration total{};
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        { const auto lines = store->read(); }
        const auto waited = Clock::now() - t0;
        longest = std::max(longest, waited);
        total += waited;
        ++frames;
        tab.frame();
    }
    const std::size_t stored = store->read().size();
    // Stop ends the worker; the producer's next send then fails.
    stop = true;
    (void)svc->sender().blocking_send(Stop{});
    producer.join();
    using us = std::chrono::duration<double, std::micro>;
    state.counters["longest_wait_us"] = us(longest).count();
    state.counters["mean_wait_us"] = us(total).count() / static_cast<double>(frames);
    state.counters["lines_stored"] = static_cast<double>(stored);
}
BENCHMARK(BM_StoreLockWaitWhileStreaming)->MinTime(6.0)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merovan
