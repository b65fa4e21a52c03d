// Reads one live container log through a stream task into a work queue whose
// consumer only counts, and prints how long the first `lines` lines took:
//
//   log_stream_pipe CONTEXT NAMESPACE POD CONTAINER LINES
//
// Used by bench/log_stream_vs_kubectl.sh against the fake API server.

#include "kube_svc/stream/stream_task.h"
#include "kube_svc/worker/worker_msg.h"
#include "platform/async/bounded_queue.h"
#include "platform/async/interval.h"
#include "platform/async/runtime.h"
#include "platform/async/watch.h"
#include "platform/kube/client.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <variant>

namespace {

using namespace merovan;

struct Counted {
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

// Takes everything queued every millisecond (as the line worker does every
// 350 ms, so that a send does not wake it for each line) until `expected`
// lines have arrived.
boost::asio::awaitable<void> consume(async::BoundedReceiver<WorkerMsg> rx, std::size_t expected,
                                     std::shared_ptr<std::promise<Counted>> done) {
    Counted counted;
    async::IntervalTimer ticker{co_await boost::asio::this_coro::executor,
                                std::chrono::milliseconds(1)};
    for (;;) {
        co_await ticker.tick();
        auto batch = co_await rx.take(WORK_QUEUE_CAPACITY);
        if (!batch) {
            break;
        }
        for (const auto& msg : *batch) {
            if (const auto* line = std::get_if<LogLine>(&msg)) {
                ++counted.lines;
                counted.bytes += line->line.size() + 1;
            }
        }
        if (counted.lines >= expected) {
            break;
        }
    }
    done->set_value(counted);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s CONTEXT NAMESPACE POD CONTAINER LINES\n", argv[0]);
        return 2;
    }
    const std::size_t expected = std::strtoull(argv[5], nullptr, 10);
    auto runtime = async::Runtime::create();
    if (!runtime) {
        std::fprintf(stderr, "runtime: %s\n", runtime.error().message.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    auto client = kube::Client::for_context(argv[1]);
    if (!client) {
        std::fprintf(stderr, "client: %s\n", client.error().message.c_str());
        return 1;
    }
    auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY);
    auto [stop_tx, stop_rx] = async::make_watch(false);
    auto stopped = std::make_shared<StoppedFlag>();
    auto done = std::make_shared<std::promise<Counted>>();
    auto counted_future = done->get_future();

    (*runtime)->spawn(consume(std::move(rx), expected, done));
    (*runtime)->spawn(run_stream_task(StreamTask{argv[3], argv[4], kube::PodsApi{*client, argv[2]},
                                                 stop_rx, stopped, tx, 1800, false}));
    if (counted_future.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
        std::fprintf(stderr, "timed out\n");
        return 1;
    }
    const Counted counted = counted_future.get();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    stopped->set();
    (void)stop_tx.send(true);
    std::printf("lines %zu bytes %zu seconds %.3f MB/s %.1f\n", counted.lines, counted.bytes,
                took.count(), static_cast<double>(counted.bytes) / 1e6 / took.count());
    return counted.lines >= expected ? 0 : 1;
}
