#include "kube_svc/stream/stream_task.h"

#include "kube_svc/stream/line_splitter.h"
#include "kube_svc/stream/status_line.h"
#include "platform/async/interval.h"
#include "platform/async/select.h"
#include "platform/logging/log.h"
#include "util/log_timestamp.h"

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

// The hash of a piece of a cut line from that of the pieces before it and its
// own.
std::uint64_t chained(std::uint64_t before, std::uint64_t own) {
    return before ^ (own + 0x9E3779B97F4A7C15ULL + (before << 6) + (before >> 2));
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

DeliveredLines::DeliveredLines(Clock clock) : clock_(std::move(clock)) {}

void DeliveredLines::reopen() {
    forget(clock_());
    overlap_ = !entries_.empty();
    boundary_ = newest_;
    piece_nanos_.reset(); // an opening starts at the start of a line
    index_.clear();
    index_.reserve(entries_.size());
    std::uint64_t seq = front_seq_;
    for (Entry& e : entries_) {
        e.matched = false;
        index_.emplace(e.hash, seq++);
    }
}

bool DeliveredLines::admit(std::string_view line, bool continuation) {
    std::int64_t nanos = 0;
    std::uint64_t hash = 0;
    if (continuation) {
        if (!piece_nanos_) {
            return true; // a piece of a line without timestamp
        }
        // The piece is known by its line's time and by the pieces before it.
        nanos = *piece_nanos_;
        hash = chained(piece_hash_, std::hash<std::string_view>{}(line));
    } else {
        const auto stamp = leading_log_timestamp(line);
        if (!stamp) {
            piece_nanos_.reset();
            return true;
        }
        nanos = stamp->time_since_epoch().count();
        hash = std::hash<std::string_view>{}(line);
        piece_nanos_ = nanos;
    }
    piece_hash_ = hash;
    if (overlap_ && nanos <= boundary_) {
        // A repeat only when it equals a line delivered before the reopen that
        // no other line of this opening has taken.
        const auto [first, last] = index_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (it->second < front_seq_) {
                continue; // no longer remembered
            }
            Entry& e = entries_[it->second - front_seq_];
            if (!e.matched && e.nanos == nanos) {
                e.matched = true;
                return false;
            }
        }
    }
    record(nanos, hash);
    return true;
}

void DeliveredLines::record(std::int64_t nanos, std::uint64_t hash) {
    const auto now = clock_();
    entries_.push_back(Entry{nanos, hash, now, false});
    newest_ = std::max(newest_, nanos);
    latest_ = nanos;
    forget(now);
}

void DeliveredLines::forget(std::chrono::steady_clock::time_point now) {
    // Entries are in delivery order, and mostly in time order: forget from the
    // front what was delivered too long ago, what exceeds the count, and what
    // lies more than the window before the last line's time (the last line's,
    // not the newest: after the node's clock stepped back the new lines are
    // the ones to keep).
    const auto too_old = now - DELIVERED_FOR;
    while (!entries_.empty() &&
           (entries_.front().delivered < too_old || entries_.size() > MAX_REMEMBERED ||
            entries_.front().nanos < latest_ - DELIVERED_WINDOW_NANOS)) {
        entries_.pop_front();
        ++front_seq_;
    }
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
        bool admitted_any = false; // a complete line of this opening got past the filter

        bool stream_done = task.previous; // previous logs are read once
        bool signalled = false;
        bool receiver_gone = false;
        while (!receiver_gone) {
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
                    receiver_gone = true;
                    break;
                }
                if (task.tx.len() > QUEUE_PAUSE_THRESHOLD) {
                    log.trace("Queue is running full, waiting..");
                    co_await async::sleep_for(QUEUE_PAUSE);
                }
            }
            if (admitted_here) {
                last_line.assign(admitted);
                admitted_any = true;
            }
        }

        const unsigned status = stream.status();
        const bool refused = status < 200 || status > 299;
        if (refused && !signalled) {
            // A gateway's error page (502, 503, 504, 429, 407...) is stored
            // once as lines; asking again at once would only repeat it.
            log.error("Log request for pod/container: {}/{} answered HTTP status {}; not reopened",
                      task.pod, task.container, status);
        }
        // No new complete line in this opening (a reopen that brought only
        // repeats included), or a refusal as the last line.
        if (!admitted_any || last_line.empty() || refused || receiver_gone ||
            status_line_stops(decode_utf8_lossy(last_line))) {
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
