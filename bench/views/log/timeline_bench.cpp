// The timeline's frame cost against the number of minutes it shows: 5
// searches over 100 and over 10,000 minutes (about a week; bars far narrower
// than a pixel), in a 1600-point wide headless frame: with nothing changing,
// with the pointer over the plot, while the view pans, and while the oldest
// minute's counts change in every frame (every bar made again). The target:
// 10,000 minutes draw a log tab's frame in at most 2 x the time of 100
// minutes. BM_TimelineRatio draws both, one frame each in turn, and reports
// the ratio of their times in the same run; the others give each size on its
// own, the timeline alone and in a log tab with its table.
//
// Then the cost on the UI thread of a line worker's batch while lines arrive:
// 31 days of minutes (44,640) with 10 or 40 searches, a batch of 4 lines
// through the real line worker, and the timeline's frame after it (only the
// frame is timed): lines in the newest minute (kind 0), in the newest minute
// while it is the highest stack, so the view's height moves (1), in a new
// minute, so its width moves (2), and no batch at all, the drawing alone (3).
// The targets: kind 0 at most 5 ms with 10 searches, and 40 searches at most
// 4 x of 10 (BM_TimelineBatchRatio gives both in one run).
#include "app_ctx.h"
#include "kube_svc/worker/line_worker.h"
#include "views/log/log_view.h"
#include "views/log/timeline_view.h"

#include "platform/gui/testing/headless_frame.h"
#include "tests/support/fed_store.h"

#include <benchmark/benchmark.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <imgui.h>

#include <chrono>
#include <memory>
#include <vector>

namespace merovan {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t FIRST_MINUTE = 1'714'521'600; // 2024-05-01T00:00:00Z
constexpr int SEARCHES = 5;

// Search number `i`, named by its pattern.
SearchPtr search_number(int i) {
    const std::string name = fmt::format("search number {}", i);
    return test::make_search(name, name, Rgba{static_cast<std::uint8_t>(50 * i), 90, 200, 255});
}

// Takes in search number `i` with its counts over `minutes` minutes from
// FIRST_MINUTE: 0 to 12 a minute, none recorded where the count would be 0.
SearchPtr add_counted_search(SearchWorkerState& state, int i, std::int64_t minutes) {
    const SearchPtr s = search_number(i);
    state.take_in(s, {});
    for (std::int64_t m = 0; m < minutes; ++m) {
        state.add_minute(FIRST_MINUTE + m * 60);
        if (const auto c = static_cast<std::int32_t>((m * 7 + i * 3) % 13); c > 0) {
            state.minute_count(s, FIRST_MINUTE + m * 60) = c;
        }
    }
    return s;
}

// A search service with `minutes` minutes and 5 searches with counts
// (add_counted_search), and a store of 2,000 lines in its last minutes for
// the log tab's table.
struct TimelineFixture {
    explicit TimelineFixture(std::int64_t minutes) {
        std::vector<WorkerMsg> batch;
        auto source = std::make_shared<const LineSource>(LineSource{"api-0", "app"});
        const std::int64_t last = FIRST_MINUTE + (minutes - 1) * 60;
        for (int i = 0; i < 2000; ++i) {
            const std::int64_t s = last - 1999 + i;
            batch.emplace_back(LogLine{
                source, fmt::format("{:%Y-%m-%dT%H:%M:%S}.000000000Z INFO request {} handled",
                                    fmt::gmtime(static_cast<std::time_t>(s)), i)});
        }
        fed.worker().handle_batch(batch);
        auto state = fed.worker().search_worker().write();
        for (int j = 0; j < SEARCHES; ++j) {
            add_counted_search(*state, j, minutes);
        }
        view.attach(fed.source());
        view.show_timeline = true;
    }

    void draw_timeline() {
        gui::test::draw_filling_display("tab", [&] {
            const auto state = svc->read();
            benchmark::DoNotOptimize(timeline_view::show(*state, cache));
        });
    }
    void draw_tab() {
        gui::test::draw_filling_display("tab", [&] { view.show(ctx); });
    }
    void frame(bool whole_tab) {
        h.frame([&] { whole_tab ? draw_tab() : draw_timeline(); });
    }

    // What changes from frame to frame.
    enum class Mode { Idle, Hover, Pan, NewCounts };
    // Some frames to settle in `mode`.
    void warm_up(bool whole_tab, Mode m) {
        mode = m;
        whole = whole_tab;
        for (int i = 0; i < 3; ++i) {
            frame(whole_tab);
        }
        // The plot starts right under the toolbar (or at the top alone).
        const ImVec2 on_plot(800, whole_tab ? 100 : 80);
        if (mode != Mode::Idle) {
            h.move_mouse(on_plot);
        }
        if (mode == Mode::Pan) {
            h.mouse_down();
            h.move_mouse(ImVec2(on_plot.x + 20, on_plot.y));
        }
        for (int i = 0; i < 3; ++i) {
            frame(whole_tab);
        }
    }
    // One frame of the benchmark: panning moves the view by 2 points (back
    // and forth); new counts add a match to one minute, as a batch would.
    void step() {
        if (mode == Mode::Pan) {
            pan_right = !pan_right;
            h.move_mouse(ImVec2(pan_right ? 822.0f : 820.0f, whole ? 100.0f : 80.0f));
        } else if (mode == Mode::NewCounts) {
            auto state = fed.worker().search_worker().write();
            const SearchPtr s = state->histograms().begin()->first;
            ++state->minute_count(s, FIRST_MINUTE);
        }
        frame(whole);
    }

    Mode mode = Mode::Idle;
    bool whole = false;
    bool pan_right = false;
    test::FedStore fed;
    std::shared_ptr<SearchSvc> svc = fed.svc;
    timeline_view::Cache cache;
    gui::test::HeadlessFrame h{ImVec2(1600, 800)};
    AppCtx ctx{SharedConfig{default_config()}, nullptr};
    LogView view{ctx.next_id(), ctx.subscribe_updates()};
};

using Mode = TimelineFixture::Mode;

// Arguments: minutes; 1 = the whole log tab, 0 = the timeline alone; mode:
// 0 nothing changes, 1 the pointer rests over the plot, 2 the view pans in
// every frame, 3 the counts change in every frame (the charts are rebuilt).
void BM_TimelineFrame(benchmark::State& state) {
    TimelineFixture f{state.range(0)};
    f.warm_up(state.range(1) != 0, static_cast<Mode>(state.range(2)));
    for (auto _ : state) {
        f.step();
    }
}
BENCHMARK(BM_TimelineFrame)
    ->ArgsProduct({{100, 10'000}, {0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"minutes", "tab", "mode"})
    ->Unit(benchmark::kMicrosecond);

// One frame over 100 minutes, then one over 10,000, in turn; ratio = the
// large frames' time over the small ones'.
void BM_TimelineRatio(benchmark::State& state) {
    const bool whole_tab = state.range(0) != 0;
    const auto mode = static_cast<Mode>(state.range(1));
    TimelineFixture small{100};
    TimelineFixture large{10'000};
    small.warm_up(whole_tab, mode);
    large.warm_up(whole_tab, mode);
    Clock::duration small_total{};
    Clock::duration large_total{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        small.step();
        const auto t1 = Clock::now();
        large.step();
        const auto t2 = Clock::now();
        small_total += t1 - t0;
        large_total += t2 - t1;
    }
    using us = std::chrono::duration<double, std::micro>;
    const auto n = static_cast<double>(state.iterations());
    state.counters["small_us"] = us(small_total).count() / n;
    state.counters["large_us"] = us(large_total).count() / n;
    state.counters["ratio"] = us(large_total).count() / us(small_total).count();
}
BENCHMARK(BM_TimelineRatio)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"tab", "mode"})
    ->Unit(benchmark::kMicrosecond);

// What a batch changes, for the batch benchmarks.
enum class BatchKind {
    // The newest minute's counts, its stack below the highest one: the view
    // stays. Once the newest minute holds a line a search, the next batch
    // (not timed) begins a new minute, as a live stream does.
    NewestMinute,
    // The newest minute's counts, its stack the highest: the view's height
    // follows it in every batch.
    NewestIsHighest,
    // A new minute after the newest: the view's width follows it.
    NewMinute,
    // No batch: the frame alone, what drawing the charts costs anyway.
    Nothing,
};

// 31 days of minutes with `count` searches (0 to 12 matches a minute), a
// line worker and the timeline alone in a 1600-point wide frame.
struct BatchFixture {
    static constexpr std::int64_t MINUTES = 44'640;
    // Lines a batch: a live tail of a few lines a 350 ms tick.
    static constexpr int LINES = 4;

    BatchFixture(int count, BatchKind what) : kind(what), searches(count) {
        auto state = fed.worker().search_worker().write();
        for (int j = 0; j < searches; ++j) {
            const SearchPtr s = add_counted_search(*state, j, MINUTES);
            newest = FIRST_MINUTE + (MINUTES - 1) * 60;
            if (kind == BatchKind::NewestIsHighest) {
                state->minute_count(s, newest) = 100;
            }
        }
        // The first batch begins a new minute.
        in_newest = searches;
    }

    void draw() {
        gui::test::draw_filling_display("tab", [&] {
            const auto state = svc->read();
            benchmark::DoNotOptimize(timeline_view::show(*state, cache));
        });
    }
    void frame() {
        h.frame([this] { draw(); });
    }
    // Lines matching one search each, in turn, in the newest minute.
    void add_lines(int n) {
        std::vector<WorkerMsg> lines;
        for (int i = 0; i < n; ++i) {
            lines.emplace_back(
                LogLine{source, fmt::format("{:%Y-%m-%dT%H:%M:%S}.000000000Z search number {} done",
                                            fmt::gmtime(static_cast<std::time_t>(newest + 30)),
                                            next++ % searches)});
        }
        in_newest += n;
        fed.worker().handle_batch(lines);
    }
    // The lines of the next batch; a new minute first (with an untimed frame)
    // where the kind asks for one.
    void batch() {
        if (kind == BatchKind::Nothing) {
            return;
        }
        const bool full = kind == BatchKind::NewestMinute && in_newest >= searches;
        if (kind == BatchKind::NewMinute || full) {
            newest += 60;
            in_newest = 0;
        }
        if (full) {
            add_lines(LINES);
            frame();
        }
        add_lines(LINES);
    }
    // The frame after a batch, in seconds.
    double timed_frame() {
        const auto t0 = Clock::now();
        frame();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }

    BatchKind kind;
    int searches;
    std::int64_t newest = 0;
    int in_newest = 0; // lines added to the newest minute
    int next = 0;
    std::shared_ptr<const LineSource> source =
        std::make_shared<const LineSource>(LineSource{"api-0", "app"});
    test::FedStore fed;
    std::shared_ptr<SearchSvc> svc = fed.svc;
    timeline_view::Cache cache;
    gui::test::HeadlessFrame h{ImVec2(1600, 800)};
};

// Arguments: searches; what a batch changes (BatchKind). Only the frame after
// each batch is timed; builds counts the charts made from scratch.
void BM_TimelineBatch(benchmark::State& state) {
    BatchFixture f{static_cast<int>(state.range(0)), static_cast<BatchKind>(state.range(1))};
    f.frame();
    for (auto _ : state) {
        f.batch();
        state.SetIterationTime(f.timed_frame());
    }
    state.counters["builds"] = static_cast<double>(f.cache.builds());
}
BENCHMARK(BM_TimelineBatch)
    ->ArgsProduct({{10, 40}, {0, 1, 2, 3}})
    ->ArgNames({"searches", "kind"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A batch and its frame with 10 searches, then with 40, in turn; ratio = the
// frames' time with 40 over that with 10.
void BM_TimelineBatchRatio(benchmark::State& state) {
    const auto kind = static_cast<BatchKind>(state.range(0));
    BatchFixture ten{10, kind};
    BatchFixture forty{40, kind};
    ten.frame();
    forty.frame();
    double ten_total = 0.0;
    double forty_total = 0.0;
    for (auto _ : state) {
        ten.batch();
        const double a = ten.timed_frame();
        forty.batch();
        const double b = forty.timed_frame();
        ten_total += a;
        forty_total += b;
        state.SetIterationTime(a + b);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ten_ms"] = ten_total * 1e3 / n;
    state.counters["forty_ms"] = forty_total * 1e3 / n;
    state.counters["ratio"] = forty_total / ten_total;
}
BENCHMARK(BM_TimelineBatchRatio)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("kind")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merovan
