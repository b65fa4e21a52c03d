// The log tab's toolbar, left to right: the column menu "⚙", the timeline
// toggle "📊", save "💾", the follow toggle "⬇", the saved-search menu "🔎",
// the search field with its modes "Cc" and ".*", and one chip per search.
// Clicks are recorded in Actions and carried out after the store's lock is
// released; only a chip's removal happens here, once the service's read lock
// is released.
#include "components/log_data_table_draw.h"
#include "components/saved_search_label.h"
#include "views/log/log_view.h"

#include "components/ui_helpers.h"

#include "platform/gui/context.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace merovan {

namespace {

// The one-line label of a search chip: its marker in its colour,
// 2 points of space, then `text` in the normal text colour, at the body size.
gui::RichText marked_label(char32_t icon, Rgba color, std::string text) {
    const gui::FontId font{get_body_font_size(), gui::FontFamily::Proportional};
    std::string marker;
    append_utf8(marker, icon);
    gui::RichText label;
    label.add(std::move(marker), font, ImGui::ColorConvertU32ToFloat4(to_im_color(color)));
    label.add(std::move(text), font, ImGui::GetStyleColorVec4(ImGuiCol_Text), 2.0f);
    return label;
}

// A toolbar toggle after the previous element, shown selected while on.
void toggle(const char* icon, bool& on, const char* tooltip) {
    ImGui::SameLine();
    if (gui::toggle_button(icon, on)) {
        on = !on;
    }
    gui::hover_tooltip(tooltip);
}

} // namespace

void LogView::show_toolbar(AppCtx& ctx, Actions& actions) {
    // "⚙": which optional columns show; the menu stays open while used.
    if (ImGui::Button(gui::tx("\u2699"))) {
        ImGui::OpenPopup("columns_menu");
    }
    if (ImGui::BeginPopup("columns_menu")) {
        const std::pair<const char*, std::pair<bool*, LogColumn>> boxes[] = {
            {"Show pod", {&show_pod, LogColumn::Pod}},
            {"Show container", {&show_container, LogColumn::Container}},
            {"Show timestamp", {&show_timestamp, LogColumn::Timestamp}},
        };
        for (const auto& [label, bound] : boxes) {
            if (ImGui::Checkbox(label, bound.first)) {
                show_column(hidden_columns, bound.second, *bound.first);
            }
        }
        ImGui::EndPopup();
    }

    toggle("📊", show_timeline, "Toggle timeline view [ALT + T]");

    ImGui::SameLine();
    if (ImGui::Button(gui::tx("💾"))) {
        actions.save = SaveRequest{show_timestamp, show_pod, show_container};
    }
    gui::hover_tooltip("Save log to disk");

    toggle("\u2B07", follow, "Follow logs [ALT + X]");

    ImGui::SameLine();
    if (ImGui::Button(gui::tx("🔎"))) {
        ImGui::OpenPopup("saved_searches_menu");
    }
    gui::hover_tooltip("Saved searches");
    if (ImGui::BeginPopup("saved_searches_menu")) {
        const gui::Color text_color = ImGui::GetStyleColorVec4(ImGuiCol_Text);
        const float text_size = get_body_font_size();
        const auto config = ctx.config.borrow();
        int k = 0;
        for (const SavedSearch& saved : config->saved_searches) {
            ImGui::PushID(k++);
            if (gui::selectable_rich("##saved", false,
                                     text_for_saved_search(saved, text_color, text_size))) {
                actions.saved_search = saved;
                ImGui::CloseCurrentPopup();
            }
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }

    ImGui::SameLine();
    show_search_field(actions);

    ImGui::SameLine();
    if (gui::selectable_label(search_mode == SearchMode::CaseInsensitive, "Cc")) {
        search_mode = SearchMode::CaseInsensitive;
    }
    gui::hover_tooltip("Search case insensitive");
    ImGui::SameLine();
    if (gui::selectable_label(search_mode == SearchMode::Regex, ".*")) {
        search_mode = SearchMode::Regex;
    }
    gui::hover_tooltip("Regex search");

    ImGui::SameLine();
    show_chips();
}

void LogView::show_search_field(Actions& actions) {
    const std::string id = fmt::format("##search_box_{}", number);
    if (focus_search_) {
        ImGui::SetKeyboardFocusHere();
    }
    ImGui::SetNextItemWidth(200.0f);
    gui::input_text_with_hint(id.c_str(), "Search", search_text);
    if (ImGui::IsItemActivated()) {
        // Gaining the focus empties the field, also the copy being edited and
        // the text that Escape would bring back.
        search_text.clear();
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID())) {
            state->ClearText();
            state->InitialTextA.resize(1);
            state->InitialTextA[0] = '\0';
        }
    }
    const gui::FrameInput& input = gui::Context::current().input();
    const bool enter =
        input.key_pressed(gui::Key::Enter) || input.key_pressed(gui::Key::KeypadEnter);
    if (ImGui::IsItemDeactivated() && enter && !search_text.empty()) {
        actions.search = search_text;
    }
}

void LogView::show_chips() {
    const float height = ImGui::GetFrameHeight() + ImGui::GetStyle().ScrollbarSize;
    if (!ImGui::BeginChild("search_chips", ImVec2(0.0f, height), false,
                           ImGuiWindowFlags_HorizontalScrollbar)) {
        ImGui::EndChild();
        return;
    }
    SearchPtr remove;
    std::optional<boost::uuids::uuid> select;
    {
        const auto state = source->search_svc->read();
        int k = 0;
        for (const SearchPtr& search : state->searches()) {
            const SearchResults* results = state->results(*search);
            if (results == nullptr) {
                continue; // its take-in is still pending
            }
            const Search::Look look = search->look();
            if (k > 0) {
                ImGui::SameLine();
            }
            ImGui::PushID(k++);
            const bool selected = findings.selected_search == search->id;
            if (gui::selectable_rich(
                    "##chip", selected,
                    marked_label(look.icon, look.color, chip_text(look.name, results->size()))) &&
                !selected) {
                select = search->id;
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Middle)) {
                remove = search;
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();

    if (select) {
        findings.select(*select);
        // Its window shows from the next frame on.
        gui::Context::current().request_repaint();
    }
    if (remove) {
        source->search_svc->write()->remove_search(*remove);
    }
}

} // namespace merovan
