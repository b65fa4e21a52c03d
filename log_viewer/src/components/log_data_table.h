#pragma once
// The table of log lines: a fixed header row over a body that lays out only
// the rows in view (fixed 18-point rows). The log tab draws its whole store
// with it and every findings window one search's result list. The owner sets
// a scroll request and the follow flag before `show` and takes back the drawn
// row range, a clicked row and a jump request afterwards.
//
//   table.state.scroll_to = target;       // or std::nullopt, every frame
//   set_follow(table.state, follow);      // one-shot scroll to the end on off -> on
//   table.show(rows, &hidden_columns);    // under the rows' read lock
//   if (auto row = std::exchange(table.state.clicked_row, std::nullopt)) { ... }

#include "components/log_data_table_format.h"
#include "components/log_table_state.h"
#include "kube_svc/store/log_data.h"

#include <array>
#include <cstddef>

namespace merovan {

// Heights of the table, in points.
inline constexpr float LOG_TABLE_ROW_HEIGHT = 18.0f;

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

class LogDataTable {
public:
    // The rows' state: the owner's scroll request and follow flag, the rows
    // drawn, the highlight, the clicked row and a jump request.
    LogTableState state;

    // Draws the table into the rest of the current window and updates the
    // state. The caller holds the read lock that guards `rows` for the
    // whole call. `hidden`: the hidden columns, null for none.
    void show(const LogRows& rows, const LogColumnSet* hidden);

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

} // namespace merovan
