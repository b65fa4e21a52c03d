#include "kube_svc/stream/stream_task.h"

#include "kube_svc/stream/line_splitter.h"
#include "kube_svc/stream/status_line.h"
#include "platform/async/interval.h"
#include "platform/async/select.h"
#include "platform/logging/log.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

namespace merovan {

namespace {

const logging::Logger log{"merovan::kube_svc"};

constexpr std::size_t STAMP_SIZE = 30; // "2024-05-01T10:41:59.750000000Z"

bool digits(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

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

std::optional<std::string_view> leading_timestamp(std::string_view line) {
    if (line.size() <= STAMP_SIZE || line[STAMP_SIZE] != ' ') {
        return std::nullopt;
    }
    const bool shaped = digits(line, 0, 4) && line[4] == '-' && digits(line, 5, 7) &&
                        line[7] == '-' && digits(line, 8, 10) && line[10] == 'T' &&
                        digits(line, 11, 13) && line[13] == ':' && digits(line, 14, 16) &&
                        line[16] == ':' && digits(line, 17, 19) && line[19] == '.' &&
                        digits(line, 20, 29) && line[29] == 'Z';
    if (!shaped) {
        return std::nullopt;
    }
    return line.substr(0, STAMP_SIZE);
}

void DeliveredLines::reopen() {
    overlap_ = has_stamp_;
    std::fill(matched_.begin(), matched_.end(), false);
}

bool DeliveredLines::admit(std::string_view line) {
    const auto stamp = leading_timestamp(line);
    if (!stamp) {
        return true;
    }
    const std::string_view last(stamp_.data(), stamp_.size());
    const bool same_stamp = has_stamp_ && *stamp == last;
    if (overlap_) {
        if (*stamp < last) {
            return false;
        }
        if (same_stamp) {
            for (std::size_t i = 0; i < at_stamp_.size(); ++i) {
                if (!matched_[i] && at_stamp_[i] == line) {
                    matched_[i] = true; // a repeat of a delivered line
                    return false;
                }
            }
        }
        // The first line that was not delivered: the log goes on after the
        // delivered ones, so nothing after it repeats.
        overlap_ = false;
    }
    record(line, *stamp, same_stamp);
    return true;
}

void DeliveredLines::record(std::string_view line, std::string_view stamp, bool same_stamp) {
    if (same_stamp) {
        at_stamp_.emplace_back(line);
        matched_.push_back(false);
        return;
    }
    std::memcpy(stamp_.data(), stamp.data(), stamp_.size());
    has_stamp_ = true;
    at_stamp_.resize(1);
    at_stamp_[0].assign(line); // reuses the string's room: no allocation per line
    matched_.assign(1, false);
}

boost::asio::awaitable<void> run_stream_task(StreamTask task) {
    const auto source = std::make_shared<const LineSource>(LineSource{task.pod, task.container});
    LineSplitter splitter;
    DeliveredLines delivered;
    std::string last_line; // undecoded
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

        bool stream_done = task.previous; // previous logs are read once
        bool signalled = false;
        for (;;) {
            auto next =
                co_await async::or_changed(stream.read_some(splitter.prepare()), task.stop_rx);
            auto* read = std::get_if<0>(&next);
            if (read == nullptr) {
                signalled = true;
                break;
            }
            if (!read->ok()) {
                // The body cannot go on after a read error: end it here.
                log.error("Could not get log data: {}", read->error().message);
                stream_done = true;
                break;
            }
            if (read->value() == 0) {
                break; // the end of the body
            }
            splitter.commit(read->value());
            bool cut = false;
            while (auto line = splitter.next_line()) {
                cut = true;
                if (!delivered.admit(*line)) {
                    continue;
                }
                // A named message: GCC 12 destroys a temporary argument of a
                // coroutine call inside co_await twice.
                WorkerMsg msg{LogLine{source, std::move(*line)}};
                auto sent = co_await task.tx.send(std::move(msg));
                if (!sent.ok()) {
                    log.error("Could not send data: {}", sent.error().message);
                }
                if (task.tx.len() > QUEUE_PAUSE_THRESHOLD) {
                    log.trace("Queue is running full, waiting..");
                    co_await async::sleep_for(QUEUE_PAUSE);
                }
            }
            if (cut) {
                last_line.assign(splitter.last_line_bytes());
            }
        }

        // No complete line in this opening, or a refusal as the last line.
        if (last_line.empty() || status_line_stops(decode_utf8_lossy(last_line))) {
            stream_done = true;
        }
        log.info("Closing stream for pod/container: {}/{}", task.pod, task.container);
        { const kube::LogStream dropped = std::move(stream); }
        if (stream_done || signalled || tab_stopping(task)) {
            co_return;
        }
    }
}

} // namespace merovan
