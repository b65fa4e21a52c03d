#pragma once
// The lowest minute key changed since a revision of the search state, so a
// reader that built something from the minutes and counts at revision r can
// redo only what lies at or after that minute. Each change is noted with the
// revision that made it; the notes form a stack of ascending minutes, as a
// change at a minute covers every earlier change at the same or a later one,
// and only the newest MAX_KEPT are kept: a reader further behind is told
// that anything may have changed.
//
//   changes.note(++revision, minute);                   // under the write lock
//   if (auto from = changes.lowest_since(built_at))      // under a read lock
//       redo_from(*from);                                // EVERY_MINUTE: all of it

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

namespace merovan {

class MinuteChanges {
public:
    // Stands for every minute: a change whose minutes are not told.
    static constexpr std::int64_t EVERY_MINUTE = std::numeric_limits<std::int64_t>::min();
    static constexpr std::size_t MAX_KEPT = 64;

    // Notes a change made by `revision` (not below any noted before) at `minute`.
    void note(std::uint64_t revision, std::int64_t minute);

    // The lowest minute changed by a revision after `since`: none when no
    // change came after it, EVERY_MINUTE when one that did is no longer kept.
    std::optional<std::int64_t> lowest_since(std::uint64_t since) const;

private:
    struct Change {
        std::uint64_t revision;
        std::int64_t minute;
    };
    std::deque<Change> changes_;  // revisions and minutes both ascending
    std::uint64_t forgotten_ = 0; // the newest revision of a change let go
};

} // namespace merovan
