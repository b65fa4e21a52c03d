#include "kube_svc/search/minute_changes.h"

#include <algorithm>

namespace merovan {

void MinuteChanges::note(std::uint64_t revision, std::int64_t minute) {
    // A later change at this minute or below covers the ones at or above it.
    while (!changes_.empty() && changes_.back().minute >= minute) {
        changes_.pop_back();
    }
    changes_.push_back(Change{revision, minute});
    if (changes_.size() > MAX_KEPT) {
        forgotten_ = changes_.front().revision;
        changes_.pop_front();
    }
}

std::optional<std::int64_t> MinuteChanges::lowest_since(std::uint64_t since) const {
    if (since < forgotten_) {
        return EVERY_MINUTE;
    }
    // The oldest change after `since` has the lowest minute of those after it.
    const auto after =
        std::upper_bound(changes_.begin(), changes_.end(), since,
                         [](std::uint64_t r, const Change& c) { return r < c.revision; });
    if (after == changes_.end()) {
        return std::nullopt;
    }
    return after->minute;
}

} // namespace merovan
