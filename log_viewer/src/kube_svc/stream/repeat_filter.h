#pragma once
// The repeat filter of a stream task: a reopened live stream asks for the
// last REOPEN_SINCE_SECONDS (stream_task.h) again, and the filter drops the
// lines of those seconds that were delivered before the reopen. No I/O: the
// task hands it each line and asks whether to deliver it.
//
//   DeliveredLines delivered;
//   if (delivered.admit(line, splitter.last_line_is_continuation())) { send(line); }
//   delivered.reopen(); // before the lines of the next opening

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace merovan {

// Which lines of a stream were delivered, so that an opening that repeats the
// last seconds (a reopen) does not deliver them twice, and loses none:
// delivered timestamped lines are remembered (as a hash of the whole line
// with its time), and in a reopened opening a line at or before the newest
// timestamp delivered before the reopen is dropped only when it equals a
// remembered line that no other line of this opening has matched yet. A
// line's timestamp is the one leading_log_timestamp reads
// (log_viewer/src/util/log_timestamp.h), the time the line worker stores the line under; the
// later pieces of a line cut at the splitter's limit take the time of its
// first piece (and are told apart by the pieces before them). Lines without a
// timestamp, and their pieces, are never dropped. Two lines are told apart
// by time and text only, so a line that repeats an older one exactly (same
// nanosecond, same text) can come twice but is never lost.
//
// A line is remembered while all three hold: its stamp lies at most
// DELIVERED_WINDOW_NANOS before the stamp of the last line delivered, it was
// delivered at most DELIVERED_FOR ago by the steady clock, and it is among
// the last MAX_REMEMBERED delivered. The stamp alone does not bound memory
// once a node's clock steps back (every new line is then older than the
// newest one); the steady clock and the count do, whatever the stamps say.
// Forgetting a line can only let its repeat through, never drop a new line.
class DeliveredLines {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How far back from the stamp of the last delivered line lines are
    // remembered: more than the REOPEN_SINCE_SECONDS a reopen asks for again.
    static constexpr std::int64_t DELIVERED_WINDOW_NANOS = 10'000'000'000;
    // How long a delivered line is remembered. A reopen repeats only lines
    // written in the REOPEN_SINCE_SECONDS before the server took the new
    // request, so they were delivered at most that long before the stream
    // ended; the rest covers the new request and its answer.
    static constexpr std::chrono::seconds DELIVERED_FOR{15};
    // How many delivered lines are remembered at most: a tab takes in at
    // most about 14,300 lines/s, so a reopen's 5 s repeat at most about
    // 71,500 lines, and a full work queue 22,000 more that were delivered in
    // one burst; this is about twice both together (6.4 MB of entries per
    // stream, and about as much for the index that a reopen builds).
    static constexpr std::size_t MAX_REMEMBERED = 200'000;

    // `clock` tells the delivery times (the steady clock but in tests).
    explicit DeliveredLines(Clock clock = std::chrono::steady_clock::now);

    // A new opening whose first lines may repeat delivered ones.
    void reopen();
    // Whether `line` is to be delivered; a delivered line is recorded.
    // `continuation`: `line` is a later piece of a line cut at the limit
    // (LineSplitter::last_line_is_continuation()).
    bool admit(std::string_view line, bool continuation = false);
    // How many delivered lines are remembered.
    std::size_t remembered() const { return entries_.size(); }

private:
    struct Entry {
        std::int64_t nanos;
        std::uint64_t hash; // of the whole line (of a piece: and the pieces before)
        std::chrono::steady_clock::time_point delivered;
        bool matched; // repeated in the current reopened opening
    };

    void record(std::int64_t nanos, std::uint64_t hash);
    // Forgets from the front what is no longer to be remembered at `now`.
    void forget(std::chrono::steady_clock::time_point now);

    Clock clock_;
    bool overlap_ = false;                    // in a reopened opening
    std::int64_t boundary_ = INT64_MIN;       // newest timestamp delivered before the reopen
    std::int64_t newest_ = INT64_MIN;         // newest timestamp delivered
    std::int64_t latest_ = INT64_MIN;         // timestamp of the last line delivered
    std::optional<std::int64_t> piece_nanos_; // the time of the pieces of a cut line
    std::uint64_t piece_hash_ = 0;            // the hash of its last piece
    std::deque<Entry> entries_;               // in delivery order
    std::uint64_t front_seq_ = 0;             // the number of entries_.front()
    std::unordered_multimap<std::uint64_t, std::uint64_t> index_; // hash -> number, per reopen
};

} // namespace merovan
