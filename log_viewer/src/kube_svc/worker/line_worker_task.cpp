#include "kube_svc/worker/line_worker.h"

#include "platform/async/interval.h"
#include "platform/logging/log.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include <utility>

namespace merovan {

namespace {

const logging::Logger log{"merovan::kube_svc"};

} // namespace

boost::asio::awaitable<void> run_line_worker(WorkQueueReceiver rx, std::shared_ptr<SearchSvc> svc,
                                             std::shared_ptr<LogStore> store,
                                             async::RepaintFn repaint,
                                             std::chrono::steady_clock::duration period) {
    using boost::asio::experimental::awaitable_operators::operator&&;
    LineWorker worker{std::move(svc), std::move(store)};
    async::IntervalTimer ticker{co_await boost::asio::this_coro::executor, period};
    for (;;) {
        // Both at once: a batch taken first waits for its tick untopped; a
        // tick that comes first waits for the first message.
        auto batch = co_await (rx.take(LINE_WORKER_BATCH) && ticker.tick());
        if (!batch) {
            break; // every sender is gone
        }
        if (!worker.handle_batch(*batch)) {
            break;
        }
        repaint();
    }
    log.info("Closing stream");
}

} // namespace merovan
