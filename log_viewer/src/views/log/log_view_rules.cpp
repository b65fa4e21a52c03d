/*
 * Drawing-free rules of the log tab: the pattern text a typed search becomes, the row a movement
 * key scrolls to, whether an empty tab still waits, and a chip's label.
 */
#include "views/log/log_view_rules.h"

#include <fmt/format.h>

namespace merovan {

std::string search_pattern(SearchMode mode, std::string_view text) {
    if (mode == SearchMode::CaseInsensitive) {
        return fmt::format("(?i){}", text);
    }
    return std::string{text};
}

std::optional<std::size_t> movement_target(const MovementKeys& keys, std::size_t first_visible,
                                           std::size_t last_visible, std::size_t row_count) {
    std::optional<std::size_t> target;
    if (row_count == 0) {
        return target;
    }
    // Rows exist past the last drawn one; Page Down and Arrow Down move only then.
    const bool more_below = last_visible + 1 < row_count;
    if (keys.page_down && more_below) {
        target = last_visible;
    }
    if (keys.page_up && last_visible > first_visible) {
        const std::size_t page = last_visible - first_visible;
        // One page back, clamped at 0: rows 40..60 give 20, rows 10..30 give 0.
        target = first_visible >= page ? first_visible - page : 0;
    }
    if (keys.arrow_down && more_below) {
        target = first_visible + 1;
    }
    if (keys.arrow_up && first_visible > 0) {
        target = first_visible - 1;
    }
    return target;
}

bool still_waiting_for_data(MonotonicTime created, MonotonicTime now) {
    // Floored to whole seconds, so 10.9 seconds counts as 10 and still waits.
    const auto whole = std::chrono::floor<std::chrono::seconds>(now - created);
    return whole <= WAIT_FOR_DATA;
}

std::string chip_text(std::string_view name, std::size_t match_count) {
    return fmt::format("{}: {}", name, match_count);
}

} // namespace merovan
