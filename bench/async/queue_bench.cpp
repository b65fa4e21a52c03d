// Throughput of the work-queue path (stream tasks -> line worker) and the
// per-chunk cost of waiting for "next chunk or stop signal".
#include "platform/async/bounded_queue.h"
#include "platform/async/runtime.h"
#include "platform/async/select.h"
#include "platform/async/watch.h"

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
using namespace merovan::async;

std::unique_ptr<Runtime> runtime() {
    auto r = Runtime::create(4);
    return std::move(r).value();
}

asio::awaitable<void> produce(BoundedSender<std::string> tx, int count) {
    const std::string line(120, 'x'); // about one log line
    for (int i = 0; i < count; ++i) {
        (void)co_await tx.send(line);
    }
}

asio::awaitable<void> consume(BoundedReceiver<std::string> rx, std::promise<std::size_t> done) {
    std::size_t total = 0;
    while (auto batch = co_await rx.take(5000)) {
        total += batch->size();
    }
    done.set_value(total);
}

// `producers` tasks send `count` lines in all through a 22000-slot queue to
// one task that takes batches of up to 5000.
void BM_WorkQueue(benchmark::State& state) {
    const auto rt = runtime();
    const int producers = static_cast<int>(state.range(0));
    constexpr int COUNT = 200000;
    for (auto _ : state) {
        auto [tx, rx] = make_bounded_queue<std::string>(22000);
        std::promise<std::size_t> done;
        auto total = done.get_future();
        rt->spawn(consume(std::move(rx), std::move(done)));
        for (int p = 0; p < producers; ++p) {
            rt->spawn(produce(tx, COUNT / producers));
        }
        { auto drop = std::move(tx); }
        benchmark::DoNotOptimize(total.get());
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_WorkQueue)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

asio::awaitable<int> ready_now(int v) {
    co_return v;
}

asio::awaitable<void> race(WatchReceiver<bool> stop, int rounds, std::promise<int> done) {
    int won = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto next = co_await or_changed(ready_now(i), stop);
        won += next.index() == 0 ? 1 : 0;
    }
    done.set_value(won);
}

// One "next chunk or stop signal" wait whose chunk is ready at once.
void BM_OrChanged(benchmark::State& state) {
    const auto rt = runtime();
    auto [stop_tx, stop_rx] = make_watch(false);
    constexpr int ROUNDS = 20000;
    for (auto _ : state) {
        std::promise<int> done;
        auto won = done.get_future();
        rt->spawn(race(stop_rx, ROUNDS, std::move(done)));
        benchmark::DoNotOptimize(won.get());
    }
    state.SetItemsProcessed(state.iterations() * ROUNDS);
}
BENCHMARK(BM_OrChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
