// The table's state rules, apart from drawing: scroll requests, the visible
// range, the highlight and follow.
#include "components/log_table_state.h"

#include "platform/logging/log.h"

namespace merovan {

namespace {
const logging::Logger log{"merovan::components::log_data_table"};
} // namespace

MonotonicTime steady_now() {
    return std::chrono::steady_clock::now();
}

bool is_column_visible(const LogColumnSet* hidden, LogColumn column) {
    return hidden == nullptr || !hidden->contains(column);
}

std::optional<std::size_t> LogTableState::begin_rows(std::size_t row_count, MonotonicTime now) {
    std::optional<std::size_t> target;
    if (scroll_to) {
        const auto [row, mode] = *scroll_to;
        // Every request ends following; the owner turns it back on with set_follow, which then
        // also asks for a scroll to the end.
        follow = false;
        if (mode == ScrollMode::IfHidden) {
            highlight = RowHighlight{row, now};
        }
        // If no row was drawn last time, only row > 0 or Always scrolls. With a previous range of
        // 10-30, an IfHidden request for row 5 scrolls, but one for row 20 does not.
        const bool above = first_visible_row && row < *first_visible_row;
        if (above || row > last_visible_row || mode == ScrollMode::Always) {
            log.debug("Scroll to row: {}. Current range: {}-{}.", row,
                      first_visible_row.value_or(0), last_visible_row);
            target = row;
        }
    } else if (scroll_to_end) {
        target = row_count;
        scroll_to_end = false;
    }
    // The range is reset here so that note_row_drawn rebuilds it from this frame's rows alone.
    first_visible_row.reset();
    last_visible_row = 0;
    return target;
}

void LogTableState::note_row_drawn(std::size_t i) {
    if (!first_visible_row) {
        first_visible_row = i;
    }
    if (i > last_visible_row) {
        last_visible_row = i;
    }
}

bool LogTableState::content_highlighted(std::size_t i, MonotonicTime now) {
    if (!highlight) {
        return false;
    }
    const bool yellow = highlight->row == i;
    // The expiry is checked on every call. The call that clears an old highlight still returns its
    // answer for this frame.
    if (now - highlight->since >= HIGHLIGHT_DURATION) {
        highlight.reset();
    }
    return yellow;
}

void set_follow(LogTableState& state, bool follow) {
    // Only a change from off to on asks for the scroll, so setting true on every frame does not
    // keep jumping.
    if (follow && !state.follow) {
        state.scroll_to_end = true;
    }
    state.follow = follow;
}

} // namespace merovan
