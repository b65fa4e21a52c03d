// The "Saved searches" tab. The table borrows the settings record for writing
// while it is drawn: "⚙" menu clicks, renames and colour picks change the
// records in place. A deletion picked in a menu is only noted there and done
// by id after the table, so the rows being drawn never shift under the loop.
#include "views/saved_searches/saved_searches_view.h"

#include "components/saved_search_label.h"
#include "components/ui_helpers.h"
#include "types/rgba.h"
#include "views/saved_searches/saved_searches_view_rules.h"

#include "platform/gui/context.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"

#include <boost/uuid/uuid.hpp>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace merovan {

namespace {

// The width of the menu column; its content is clipped to it.
constexpr float MENU_COLUMN_WIDTH = 18.0f;

// The tooltip of a row in display mode: "name: query".
std::string row_tooltip(const SavedSearch& search) {
    std::string text = search.name;
    text += ": ";
    if (search.query) {
        text += query_pattern(search.query);
    }
    return text;
}

// The "⚙" button and its menu. A click on an entry closes the menu.
void row_menu(SavedSearch& search, std::optional<boost::uuids::uuid>& pending_deletion) {
    // The button has to fit the narrow column.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1.0f, ImGui::GetStyle().FramePadding.y));
    if (ImGui::Button(gui::tx("\u2699"))) {
        ImGui::OpenPopup("row_menu");
    }
    ImGui::PopStyleVar();
    if (!ImGui::BeginPopup("row_menu")) {
        return;
    }
    if (ImGui::MenuItem(search.editing ? "Save" : "Edit")) {
        search.editing = !search.editing;
    }
    const bool was_default = search.default_;
    if (ImGui::MenuItem(was_default ? "Disable default" : "Enable default")) {
        search.default_ = !search.default_;
    }
    gui::hover_tooltip(was_default ? "Don't search by default in every log"
                                   : "Search by default in every log");
    if (ImGui::MenuItem("Delete")) {
        pending_deletion = search.id;
    }
    gui::hover_tooltip("Delete saved search");
    ImGui::EndPopup();
}

// Edit mode: a colour button with the picker (alpha included) and the name
// field, both applied as they change; Enter in the name field ends the edit.
void edit_cell(SavedSearch& search) {
    std::array<float, 4> color = straight_color(search.color);
    constexpr ImGuiColorEditFlags COLOR_BUTTON =
        ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_AlphaBar |
        ImGuiColorEditFlags_AlphaPreviewHalf;
    if (ImGui::ColorEdit4("##color", color.data(), COLOR_BUTTON)) {
        search.color = premultiplied_color(color);
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    gui::input_text("##name", search.name);
    const gui::FrameInput& input = gui::Context::current().input();
    const bool enter =
        input.key_pressed(gui::Key::Enter) || input.key_pressed(gui::Key::KeypadEnter);
    if (ImGui::IsItemDeactivated() && enter) {
        search.editing = false;
    }
}

// The widest label of the rows in display mode (edit rows fit any width).
float widest_label(const std::vector<SavedSearch>& searches, const std::vector<std::size_t>& rows,
                   gui::Color text_color, float text_size) {
    float widest = 0.0f;
    for (const std::size_t i : rows) {
        if (!searches[i].editing) {
            widest = std::max(widest,
                              text_for_saved_search(searches[i], text_color, text_size).size().x);
        }
    }
    return widest;
}

} // namespace

void SavedSearchesView::show(AppCtx& ctx) {
    gui::input_text_with_hint("##filter", "Filter", filter);
    ImGui::Dummy(ImVec2(0.0f, 2.0f));

    std::optional<boost::uuids::uuid> pending_deletion;
    const float text_size = get_body_font_size();
    const float row_height = get_row_height();
    const gui::Color text_color = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    {
        const SharedConfig::RefMut config = ctx.config.borrow_mut();
        std::vector<SavedSearch>& searches = config->saved_searches;
        const std::vector<std::size_t> rows = shown_saved_searches(searches, filter);

        // The table scrolls sideways only when a label is wider than the tab.
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const float needed = MENU_COLUMN_WIDTH + 4.0f * style.CellPadding.x + 2.0f +
                             widest_label(searches, rows, text_color, text_size);
        const bool scroll_x = needed > avail.x - style.ScrollbarSize;
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                      (scroll_x ? ImGuiTableFlags_ScrollX : 0);
        if (ImGui::BeginTable("saved_searches", 2, flags, avail, scroll_x ? needed : 0.0f)) {
            ImGui::TableSetupColumn(
                "menu", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize,
                MENU_COLUMN_WIDTH);
            ImGui::TableSetupColumn("search", ImGuiTableColumnFlags_WidthStretch);
            for (const std::size_t i : rows) {
                SavedSearch& search = searches[i];
                ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
                ImGui::PushID(reinterpret_cast<const char*>(search.id.begin()),
                              reinterpret_cast<const char*>(search.id.end()));
                ImGui::TableNextColumn();
                row_menu(search, pending_deletion);
                ImGui::TableNextColumn();
                if (search.editing) {
                    edit_cell(search);
                } else {
                    gui::rich_label(text_for_saved_search(search, text_color, text_size));
                    gui::hover_tooltip(row_tooltip(search));
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }

    if (pending_deletion) {
        const SharedConfig::RefMut config = ctx.config.borrow_mut();
        (void)remove_saved_search(config->saved_searches, *pending_deletion);
    }
}

} // namespace merovan
