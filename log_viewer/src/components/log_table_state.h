#pragma once
// What the log table keeps about its rows apart from drawing: the scroll
// request of a frame, the rows drawn last, the highlighted row, following the
// end, a clicked row and a jump request. `LogDataTable` holds one and applies
// these rules while it draws; they need no GUI, so they are tested without
// one.
//
//   state.scroll_to = target;                        // before the table's show
//   const auto row = state.begin_rows(count, now);   // the row to scroll to
//   state.note_row_drawn(i);                         // per row drawn

#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

namespace merovan {

// The optional columns of the table ("Line" and "Content" always show).
enum class LogColumn : std::uint8_t {
    Pod = 0,
    Container = 1,
    Matches = 2,
    Timestamp = 3,
    Actions = 4
};

// A set of hidden columns.
using LogColumnSet = std::unordered_set<LogColumn>;

// Whether `column` shows with these hidden columns (no set: every column).
bool is_column_visible(const LogColumnSet* hidden, LogColumn column);

// How a scroll request moves the body: `Always` brings the row to the top;
// `IfHidden` scrolls only when the row was outside the rows drawn last time,
// and highlights it.
enum class ScrollMode : std::uint8_t { Always = 0, IfHidden = 1 };

// A scroll request for one frame.
struct ScrollRequest {
    std::size_t row = 0;
    ScrollMode mode = ScrollMode::Always;

    friend bool operator==(const ScrollRequest&, const ScrollRequest&) = default;
};

// What a click on a line asks the log tab to do with it.
enum class JumpKind : std::uint8_t { ScrollOnly = 0, OpenDetails = 1 };

// A request to act on one stored line, found again by its id.
struct JumpToLine {
    JumpKind kind = JumpKind::ScrollOnly;
    boost::uuids::uuid id{};

    friend bool operator==(const JumpToLine&, const JumpToLine&) = default;
};

using MonotonicTime = std::chrono::steady_clock::time_point;
// A source of monotonic instants; tests inject their own.
using MonotonicClock = std::function<MonotonicTime()>;

// The clock of the running program.
MonotonicTime steady_now();

// How long a highlighted row stays yellow at least.
inline constexpr std::chrono::seconds HIGHLIGHT_DURATION{2};

// A highlighted row and the instant its highlight began.
struct RowHighlight {
    std::size_t row = 0;
    MonotonicTime since{};
};

// The rows' state of one table and the rules that change it.
struct LogTableState {
    // Set by the owner before every show; read, never cleared, by show.
    std::optional<ScrollRequest> scroll_to;
    // The row whose "Content" was clicked; the owner takes it.
    std::optional<std::size_t> clicked_row;
    // The first and the highest row drawn by the last show (none / 0 when none).
    std::optional<std::size_t> first_visible_row;
    std::size_t last_visible_row = 0;
    // The row whose "Content" has a yellow background.
    std::optional<RowHighlight> highlight;
    // Keep the body at its end while the list grows.
    bool follow = true;
    // One-shot: scroll to the end in the next show that has no request.
    bool scroll_to_end = false;
    // Set by a click in an "Actions" or "Content" cell; owners take it.
    std::optional<JumpToLine> jump;
    // Where the highlight's instants come from.
    MonotonicClock clock = steady_now;

    // The scroll rules, applied before the body is drawn: a request turns
    // follow off (and highlights its row for IfHidden) and gives the row to
    // scroll to the top when it lies outside the previous visible range or the
    // mode is Always (writing the "Scroll to row: " record); else a pending
    // scroll_to_end gives `row_count` (the body clamps it to its end) and is
    // cleared. Then the visible range is reset for the rows about to be drawn.
    std::optional<std::size_t> begin_rows(std::size_t row_count, MonotonicTime now);
    // Records that row i is drawn (rows are drawn in increasing order).
    void note_row_drawn(std::size_t i);
    // Whether row i's "Content" is drawn highlighted in this frame; a highlight
    // that began at least HIGHLIGHT_DURATION ago ends after this answer.
    bool content_highlighted(std::size_t i, MonotonicTime now);
};

// Sets the follow flag; turning it from off to on also asks for one scroll to
// the end.
void set_follow(LogTableState& state, bool follow);

} // namespace merovan
