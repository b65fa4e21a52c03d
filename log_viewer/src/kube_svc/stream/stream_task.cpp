#include "kube_svc/stream/stream_task.h"

#include "kube_svc/stream/line_splitter.h"
#include "kube_svc/stream/repeat_filter.h"
#include "kube_svc/stream/stream_end.h"
#include "platform/async/interval.h"
#include "platform/async/select.h"
#include "platform/logging/log.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <variant>

namespace merovan {

namespace {

const logging::Logger log{"merovan::kube_svc"};

// Whether the tab's stream is being stopped (its stop signal was raised or
// its sending end is gone, or the stopped flag is set).
bool tab_stopping(const StreamTask& task) {
    return task.stop_rx.value() || task.stop_rx.closed() || task.stopped->is_set();
}

} // namespace

kube::LogOptions log_options(const std::string& container, bool previous,
                             std::int64_t since_seconds) {
    kube::LogOptions options;
    options.container = container;
    options.follow = true;
    options.previous = previous;
    if (previous) {
        options.tail_lines = PREVIOUS_TAIL_LINES;
    } else {
        options.since_seconds = since_seconds;
    }
    options.timestamps = true;
    return options;
}

boost::asio::awaitable<void> run_stream_task(StreamTask task) {
    const auto source = std::make_shared<const LineSource>(LineSource{task.pod, task.container});
    LineSplitter splitter;
    DeliveredLines delivered;
    std::string last_line; // undecoded: the last line admitted in this opening
    for (bool first = true;; first = false) {
        if (!first) {
            delivered.reopen();
        }
        const auto since = first ? task.since : REOPEN_SINCE_SECONDS;
        auto request =
            task.api.stream_log(task.pod, log_options(task.container, task.previous, since));
        auto opened = co_await async::or_changed(std::move(request), task.stop_rx);
        auto* response = std::get_if<0>(&opened);
        if (response == nullptr) {
            co_return; // the tab is stopping
        }
        if (!response->ok()) {
            log.error("Failed to load stream {}", response->error().message);
            co_return;
        }
        kube::LogStream stream = std::move(*response).value();
        log.info("Starting stream for pod/container: {}/{}", task.pod, task.container);
        splitter.clear();
        last_line.clear();
        OpeningEnd end{.previous = task.previous};
        while (!end.receiver_gone) {
            auto next =
                co_await async::or_changed(stream.read_some(splitter.prepare()), task.stop_rx);
            auto* read = std::get_if<0>(&next);
            if (read == nullptr) {
                end.stop_signalled = true;
                break;
            }
            if (!read->ok()) {
                // The body cannot go on after a read error: end it here.
                log.error("Could not get log data: {}", read->error().message);
                end.read_error = true;
                break;
            }
            if (read->value() == 0) {
                break; // the end of the body
            }
            splitter.commit(read->value());
            std::string_view admitted; // in the splitter's buffer until the next prepare()
            bool admitted_here = false;
            while (auto line = splitter.next_line()) {
                if (!delivered.admit(*line, splitter.last_line_is_continuation())) {
                    continue;
                }
                admitted = splitter.last_line_bytes();
                admitted_here = true;
                // A named message: GCC 12 destroys a temporary argument of a
                // coroutine call inside co_await twice.
                WorkerMsg msg{LogLine{source, std::move(*line)}};
                auto sent = co_await task.tx.send(std::move(msg));
                if (!sent.ok()) {
                    // The line worker has ended and takes nothing any more:
                    // reading on (or reopening) would only lose every line.
                    log.error("Could not send data: {}", sent.error().message);
                    end.receiver_gone = true;
                    break;
                }
                if (task.tx.len() > QUEUE_PAUSE_THRESHOLD) {
                    log.trace("Queue is running full, waiting..");
                    co_await async::sleep_for(QUEUE_PAUSE);
                }
            }
            if (admitted_here) {
                last_line.assign(admitted);
                end.admitted_any = true;
            }
        }

        end.last_line = last_line;
        end.http_status = stream.status();
        if (refused_status(end.http_status) && !end.stop_signalled) {
            // A gateway's error page (502, 503, 504, 429, 407...) is stored
            // once as lines; asking again at once would only repeat it.
            log.error("Log request for pod/container: {}/{} answered HTTP status {}; not reopened",
                      task.pod, task.container, end.http_status);
        }
        const bool ends = stream_ends(end);
        log.info("Closing stream for pod/container: {}/{}", task.pod, task.container);
        { const kube::LogStream dropped = std::move(stream); }
        if (ends || tab_stopping(task)) {
            co_return;
        }
    }
}

} // namespace merovan
