#pragma once
// The log tab's rules apart from drawing: the search field's pattern text,
// the movement keys' scroll targets and the waiting time of an empty tab.

#include "components/log_table_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace merovan {

// How the search field's text becomes a pattern.
enum class SearchMode : std::uint8_t { CaseInsensitive = 0, Regex = 1 };

// The pattern text of a typed search: "(?i)" + text for CaseInsensitive, the
// text unchanged for Regex. Nothing is escaped: the text is a regex either way.
std::string search_pattern(SearchMode mode, std::string_view text);

// The movement keys pressed in one frame.
struct MovementKeys {
    bool page_down = false;
    bool page_up = false;
    bool arrow_down = false;
    bool arrow_up = false;
};

// The row a movement key brings to the top of the table, from the rows drawn
// in the previous frame. Keys are tested in the order Page Down, Page Up,
// Arrow Down, Arrow Up; each that applies replaces the target of the one
// before. Nothing when no key applies (follow then stays as it is).
std::optional<std::size_t> movement_target(const MovementKeys& keys, std::size_t first_visible,
                                           std::size_t last_visible, std::size_t row_count);

// How long an empty tab shows its spinner before "No data.".
inline constexpr std::chrono::seconds WAIT_FOR_DATA{10};

// Whether an empty tab made at `created` still shows its spinner at `now`: while
// no more than 10 whole seconds have passed.
bool still_waiting_for_data(MonotonicTime created, MonotonicTime now);

// The text of a search chip: "error: 12".
std::string chip_text(std::string_view name, std::size_t match_count);

} // namespace merovan
