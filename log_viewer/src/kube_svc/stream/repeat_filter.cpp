#include "kube_svc/stream/repeat_filter.h"

#include "util/log_timestamp.h"

#include <algorithm>
#include <utility>

namespace merovan {

namespace {

// The hash of a piece of a cut line from that of the pieces before it and its
// own.
std::uint64_t chained(std::uint64_t before, std::uint64_t own) {
    return before ^ (own + 0x9E3779B97F4A7C15ULL + (before << 6) + (before >> 2));
}

} // namespace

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

} // namespace merovan
