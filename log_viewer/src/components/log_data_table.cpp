// Drawing the log table with an ImGui table: all seven columns are declared
// every frame (hidden ones disabled) so that the table keeps its column widths
// when columns are shown or hidden; the body is a virtually scrolled list of
// fixed-height rows.
#include "components/log_data_table.h"

#include "components/log_data_table_draw.h"
#include "components/ui_helpers.h"

#include "platform/gui/context.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace merovan {

namespace {

struct ColumnDef {
    const char* header;
    float width;
    std::optional<LogColumn> column; // none: always shown
};

// Left to right; "Content" takes the rest of the width.
constexpr std::array<ColumnDef, 7> COLUMNS{{
    {"Line", 30.0f, std::nullopt},
    {"Actions", 20.0f, LogColumn::Actions},
    {"Matches", 30.0f, LogColumn::Matches},
    {"Timestamp", 80.0f, LogColumn::Timestamp},
    {"Pod", 200.0f, LogColumn::Pod},
    {"Container", 80.0f, LogColumn::Container},
    {"Content", 60.0f, std::nullopt},
}};
enum ColumnIndex { LINE, ACTIONS, MATCHES, TIMESTAMP, POD, CONTAINER, CONTENT };

constexpr ImU32 HIGHLIGHT_COLOR = IM_COL32(255, 255, 0, 255);
constexpr ImU32 NO_MATCH_COLOR = IM_COL32(55, 56, 60, 60);

// The header row's height: the Heading text style's size, 20 without one.
float header_height() {
    const auto& styles = gui::Context::current().style().text_styles;
    const auto heading = styles.find(gui::TextStyle::Heading);
    return heading == styles.end() ? 20.0f : heading->second.size;
}

void text(std::string_view s) {
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
}

// Text that may hold characters the GUI maps to its private glyphs.
void user_text(std::string_view s) {
    if (gui::has_astral(s)) {
        const std::string drawable = gui::to_drawable(s);
        text(drawable);
    } else {
        text(s);
    }
}

// The markers of the searches that matched a line, overlapping, with the
// names joined by " / " in a tooltip while hovered.
void show_markers(const LogData& line, float size) {
    const std::vector<SearchPtr> searches = line.searches();
    if (searches.empty()) {
        no_highlighter_icon(size);
        return;
    }
    gui::RichText markers;
    std::vector<std::string> names;
    names.reserve(searches.size());
    const gui::FontId font{size, gui::FontFamily::Proportional};
    for (const SearchPtr& s : searches) {
        Search::Look look = s->look();
        std::string icon;
        append_utf8(icon, look.icon);
        markers.add(std::move(icon), font, ImGui::ColorConvertU32ToFloat4(to_im_color(look.color)),
                    names.empty() ? 0.0f : 1.0f - size / 2.0f);
        names.push_back(std::move(look.name));
    }
    gui::rich_label(markers);
    if (ImGui::IsItemHovered()) {
        std::string joined;
        for (const std::string& name : names) {
            if (!joined.empty()) {
                joined += " / ";
            }
            joined += name;
        }
        gui::hover_tooltip(joined);
    }
}

// What a table keeps between frames, under its ImGui id.
struct TableMemory {
    bool at_end = true;
    bool first_show = true;
    std::array<float, 7> widest{};
    // The ImGui id of the table's scrolling body.
    ImGuiID body = 0;
};

// The width column c can take for a widest cell of `widest`: a narrow table
// holds a column below its content (ImGui keeps every column in view).
float reachable_width(const ImGuiTable& table, std::size_t c, float widest) {
    const float max_width =
        std::max(table.MinColumnWidth, ImGui::TableGetMaxColumnWidth(&table, static_cast<int>(c)));
    return std::min(widest, max_width);
}

} // namespace

// Loads the table's kept state from the GUI's memory for one show and stores
// it back when the show ends (also when the table is not drawn).
class LogDataTable::KeptState {
public:
    KeptState(LogDataTable& table, ImGuiID id)
        : table_(table), memory_(gui::Context::current().memory<TableMemory>(id)) {
        table_.at_end_ = memory_.at_end;
        table_.first_show_ = memory_.first_show;
        table_.widest_ = memory_.widest;
    }
    ~KeptState() {
        memory_.at_end = table_.at_end_;
        memory_.first_show = table_.first_show_;
        memory_.widest = table_.widest_;
    }
    KeptState(const KeptState&) = delete;
    KeptState& operator=(const KeptState&) = delete;

    // Whether the wheel scrolls the table's body in this frame (the user
    // takes the body away from its end even while it follows).
    bool wheel_on_body() const {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (memory_.body == 0 || (g.IO.MouseWheel == 0.0f && g.IO.MouseWheelH == 0.0f)) {
            return false;
        }
        for (const ImGuiWindow* w = g.WheelingWindow ? g.WheelingWindow : g.HoveredWindow;
             w != nullptr; w = w->ParentWindow) {
            if (w->ID == memory_.body) {
                return true;
            }
        }
        return false;
    }
    // Notes the body's id (call inside the table).
    void note_body() { memory_.body = ImGui::GetCurrentWindow()->ID; }

private:
    LogDataTable& table_;
    TableMemory& memory_;
};

void no_highlighter_icon(float size) {
    gui::RichText marker;
    marker.add("\u23FA", gui::FontId{size, gui::FontFamily::Proportional},
               ImGui::ColorConvertU32ToFloat4(NO_MATCH_COLOR));
    gui::rich_label(marker);
    gui::hover_tooltip("No match");
}

void LogDataTable::show(const LogRows& rows, const LogColumnSet* hidden) {
    KeptState kept{*this, ImGui::GetID("log_table")};
    const MonotonicTime now = state.clock();
    const std::size_t count = rows.size();
    const std::optional<std::size_t> target = state.begin_rows(count, now);
    const float pitch = LOG_TABLE_ROW_HEIGHT;
    const float header = header_height();

    // The body's scroll for this frame, applied when the table's scroll area
    // begins. The content height is given up front so that the end of a list
    // that grew since the last frame can be reached in this frame.
    if (target) {
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, static_cast<float>(*target) * pitch));
    } else if (state.follow && at_end_ && !kept.wheel_on_body()) {
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, static_cast<float>(count) * pitch + header));
    }
    ImGui::SetNextWindowContentSize(ImVec2(0.0f, header + static_cast<float>(count) * pitch));

    constexpr ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable |
                                      ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV;
    if (!ImGui::BeginTable("log_table", static_cast<int>(COLUMNS.size()), flags)) {
        return;
    }
    kept.note_body();
    for (const ColumnDef& def : COLUMNS) {
        ImGuiTableColumnFlags column_flags = 0;
        if (def.column && !is_column_visible(hidden, *def.column)) {
            column_flags |= ImGuiTableColumnFlags_Disabled;
        }
        if (&def == &COLUMNS[CONTENT]) {
            column_flags |= ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoResize;
            ImGui::TableSetupColumn(def.header, column_flags);
        } else {
            column_flags |= ImGuiTableColumnFlags_WidthFixed;
            ImGui::TableSetupColumn(def.header, column_flags, def.width);
        }
    }
    // No column clips its content: a column widens to the widest cell drawn
    // in it in the last frame.
    const ImGuiTable* layout = ImGui::GetCurrentTable();
    for (std::size_t c = 0; c < CONTENT; ++c) {
        if (widest_[c] > layout->Columns[static_cast<int>(c)].WidthRequest + 0.5f) {
            ImGui::TableSetColumnWidth(static_cast<int>(c), widest_[c]);
        }
    }
    widest_.fill(0.0f);
    ImGui::TableSetupScrollFreeze(0, 1);

    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, header);
    for (std::size_t c = 0; c < COLUMNS.size(); ++c) {
        if (ImGui::TableSetColumnIndex(static_cast<int>(c))) {
            const float x0 = ImGui::GetCursorScreenPos().x;
            ImGui::AlignTextToFramePadding();
            text(COLUMNS[c].header);
            fit(c, x0);
        }
    }

    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(count, INT_MAX)), pitch);
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const auto i = static_cast<std::size_t>(r);
            show_row(rows.at(i), i, hidden, now);
        }
    }
    clipper.End();

    if (std::exchange(first_show_, false)) {
        // A table's first frame starts at the top whatever was asked; the
        // next frame applies the scroll.
        gui::Context::current().request_repaint();
    } else {
        at_end_ = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    }
    for (std::size_t c = 0; c < CONTENT; ++c) {
        // The column widens in the next frame: draw it soon, unless it is as
        // wide as the table lets it be (asking then would never end).
        if (reachable_width(*layout, c, widest_[c]) >
            layout->Columns[static_cast<int>(c)].WidthRequest + 0.5f) {
            gui::Context::current().request_repaint();
            break;
        }
    }
    ImGui::EndTable();
}

void LogDataTable::fit(std::size_t column, float x0) {
    widest_[column] = std::max(widest_[column], ImGui::GetItemRectMax().x - x0);
}

void LogDataTable::show_row(const LogData& line, std::size_t i, const LogColumnSet* hidden,
                            MonotonicTime now) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, LOG_TABLE_ROW_HEIGHT);
    state.note_row_drawn(i);
    ImGui::PushID(static_cast<int>(i));
    char buf[24];

    float x0 = 0.0f;
    auto cell = [&](int column) {
        if (!ImGui::TableSetColumnIndex(column)) {
            return false;
        }
        x0 = ImGui::GetCursorScreenPos().x;
        return true;
    };
    if (cell(LINE)) {
        const auto end = fmt::format_to_n(buf, sizeof buf, "{}", i + 1).out;
        text({buf, static_cast<std::size_t>(end - buf)});
        fit(LINE, x0);
    }
    if (is_column_visible(hidden, LogColumn::Actions) && cell(ACTIONS)) {
        if (ImGui::SmallButton("\u2934")) {
            state.jump = JumpToLine{JumpKind::ScrollOnly, line.id()};
        }
        gui::hover_tooltip("Show in log");
        fit(ACTIONS, x0);
    }
    if (is_column_visible(hidden, LogColumn::Matches) && cell(MATCHES)) {
        show_markers(line, get_body_font_size() + 1.0f);
        fit(MATCHES, x0);
    }
    if (is_column_visible(hidden, LogColumn::Timestamp) && cell(TIMESTAMP)) {
        if (const auto timestamp = line.timestamp()) {
            std::string stamp;
            append_timestamp(stamp, *timestamp);
            text(stamp);
            fit(TIMESTAMP, x0);
        }
    }
    if (is_column_visible(hidden, LogColumn::Pod) && cell(POD)) {
        user_text(line.pod());
        fit(POD, x0);
    }
    if (is_column_visible(hidden, LogColumn::Container) && cell(CONTAINER)) {
        user_text(line.container());
        fit(CONTAINER, x0);
    }
    const bool highlighted = state.content_highlighted(i, now);
    if (ImGui::TableSetColumnIndex(CONTENT)) {
        if (highlighted) {
            ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, HIGHLIGHT_COLOR);
        }
        {
            const gui::FontScope mono{gui::TextStyle::Monospace};
            user_text(line.data());
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                state.clicked_row = i;
                state.jump = JumpToLine{JumpKind::OpenDetails, line.id()};
            }
        }
    }
    ImGui::PopID();
}

} // namespace merovan
