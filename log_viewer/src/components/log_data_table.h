#pragma once
// The table of log lines: a fixed header row over a body that lays out only
// the rows in view (fixed 18-point rows). The log tab draws its whole store
// with it and every findings window one search's result list. The owner sets
// a scroll request and the follow flag before `show` and takes back the drawn
// row range, a clicked row and a jump request afterwards.
//
//   table.scroll_to = target;             // or std::nullopt, every frame
//   set_follow(table, follow);            // one-shot scroll to the end on off -> on
//   table.show(rows, &hidden_columns);    // under the rows' read lock
//   if (auto row = std::exchange(table.clicked_row, std::nullopt)) { ... }

#include "components/log_data_table_format.h"
#include "kube_svc/store/log_data.h"

#include <boost/uuid/uuid.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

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

// Heights of the table, in points.
inline constexpr float LOG_TABLE_ROW_HEIGHT = 18.0f;
// How long a highlighted row stays yellow at least.
inline constexpr std::chrono::seconds HIGHLIGHT_DURATION{2};

// The lines a table draws, in display order: a view of any list with size()
// and at(i) giving a LogData or a LogDataPtr (the store's read guard, a
// search's result list). The list must outlive the view.
class LogRows {
public:
    template <class List>
    explicit LogRows(const List& list)
        : list_(&list), size_(list.size()), at_([](const void* l, std::size_t i) -> const LogData& {
              return deref(static_cast<const List*>(l)->at(i));
          }) {}

    std::size_t size() const { return size_; }
    const LogData& at(std::size_t i) const { return at_(list_, i); }

private:
    static const LogData& deref(const LogData& line) { return line; }
    static const LogData& deref(const LogDataPtr& line) { return *line; }

    const void* list_;
    std::size_t size_;
    const LogData& (*at_)(const void*, std::size_t);
};

// A highlighted row and the instant its highlight began.
struct RowHighlight {
    std::size_t row = 0;
    MonotonicTime since{};
};

class LogDataTable {
public:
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

    // Whether `column` shows with these hidden columns (no set: every column).
    static bool is_column_visible(const LogColumnSet* hidden, LogColumn column);

    // Draws the table into the rest of the current window and updates the
    // fields above. The caller holds the read lock that guards `rows` for the
    // whole call. `hidden`: the hidden columns, null for none.
    void show(const LogRows& rows, const LogColumnSet* hidden);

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

private:
    void show_row(const LogData& line, std::size_t i, const LogColumnSet* hidden,
                  MonotonicTime now);
    // Notes the width of the item just drawn in `column` from x0 on.
    void fit(std::size_t column, float x0);

    // What show keeps from frame to frame is loaded from, and stored back to,
    // the GUI's memory under the table's ImGui id (KeptState), so a table
    // object made anew in every frame (a findings window's) scrolls and
    // settles like a kept one.
    //
    // Whether the body ended at its end in the last show: following sticks to
    // the end only then, so dragging the scroll bar away lets go of it.
    bool at_end_ = true;
    bool first_show_ = true;
    // The widest cell drawn per column (by column order) in the last show.
    std::array<float, 7> widest_{};

    class KeptState;
};

// The marker of a line that no live search matched: a grey "⏺" at `size`
// points with the tooltip "No match".
void no_highlighter_icon(float size);

// Sets the table's follow flag; turning it from off to on also asks for one
// scroll to the end.
void set_follow(LogDataTable& table, bool follow);

} // namespace merovan
