// The findings windows: drawn under the search service's read lock, one per
// search with a results entry; the edits they record are applied once the
// lock is released.
#include "views/log/findings_view.h"

#include "components/ui_helpers.h"

#include "platform/gui/context.h"
#include "platform/gui/input.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"
#include "platform/logging/log.h"

#include <boost/uuid/uuid_io.hpp>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace merovan {

namespace {

const logging::Logger log{"merovan::findings_view"};

const ImVec4 REMOVE_COLOR{1.0f, 0.0f, 0.0f, 1.0f};

// Whether Enter was pressed in this frame (either Enter key).
bool enter_pressed() {
    const gui::FrameInput& input = gui::Context::current().input();
    return input.key_pressed(gui::Key::Enter) || input.key_pressed(gui::Key::KeypadEnter);
}

float button_width(const char* label) {
    return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

} // namespace

WndState WndState::for_search(const Search& search) {
    const Search::Look look = search.look();
    const std::string& pattern = query_pattern(search.pattern);
    return WndState{
        .id = "findings_" + boost::uuids::to_string(search.id),
        .name = look.name,
        .query = pattern,
        .applied_query = pattern,
        .color = look.color,
        .open = false,
    };
}

void FindingsView::select(const boost::uuids::uuid& id) {
    selected_search = id;
    windows.try_emplace(id);
    for (auto& [search, state] : windows) {
        state.open = search == id;
    }
}

void FindingsView::show_windows_internal() {
    if (!search_svc) {
        return;
    }
    const WindowPlacement place = get_rect_center_pos(WINDOW_WIDTH);
    Edits edits;
    {
        const auto state = search_svc->read();
        for (const auto& [search, results] : state->all_results()) {
            auto [entry, made] = windows.try_emplace(search->id);
            if (made || entry->second.id.empty()) {
                // A chip may have opened the window before it was first drawn.
                const bool open = entry->second.open;
                entry->second = WndState::for_search(*search);
                entry->second.open = open;
            }
            WndState& wnd = entry->second;
            if (!wnd.open) {
                continue;
            }
            ImGui::SetNextWindowSize(place.size, ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowPos(place.pos, ImGuiCond_FirstUseEver);
            // The whole name as the title, "#" characters included; the id
            // is the window's own.
            const std::string title = gui::window_name(search->name(), wnd.id);
            if (ImGui::Begin(title.c_str(), &wnd.open)) {
                show_window(search, results, wnd, edits);
            }
            ImGui::End();
            if (!wnd.open) {
                // Its close box: no chip shows selected any more.
                selected_search = boost::uuids::uuid{};
                gui::Context::current().request_repaint();
            }
        }
    }
    apply(edits);
}

void FindingsView::show_window(const SearchPtr& search, const SearchResults& results,
                               WndState& state, Edits& edits) {
    show_fields(search, state, edits);
    ImGui::Separator();
    if (ImGui::BeginChild("findings_lines", ImVec2(0.0f, 0.0f), false,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
        if (results.empty()) {
            gui::centered_label("No data");
        } else {
            // A table made anew in every frame: what it keeps between frames
            // (its scroll, its column widths) lives with the GUI under this
            // window's id.
            LogDataTable table;
            table.show(LogRows{results}, &columns);
            if (table.state.jump) {
                jump = table.state.jump;
            }
        }
    }
    ImGui::EndChild();
}

void FindingsView::show_fields(const SearchPtr& search, WndState& state, Edits& edits) {
    const bool enter = enter_pressed();

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Name:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(160.0f);
    gui::input_text("##name", state.name);
    gui::hover_tooltip("Update the name and press enter to apply");
    if (ImGui::IsItemDeactivated() && enter) {
        edits.rename = {search, state.name};
    }

    ImGui::SameLine();
    ImGui::TextUnformatted("Color:");
    ImGui::SameLine();
    std::array<float, 4> color = straight_color(state.color);
    if (ImGui::ColorEdit4("##color", color.data(),
                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar |
                              ImGuiColorEditFlags_AlphaPreviewHalf)) {
        state.color = premultiplied_color(color);
        edits.recolor = {search, state.color};
    }

    ImGui::SameLine();
    ImGui::TextUnformatted("Search:");
    ImGui::SameLine();
    const char* remove_label = gui::tx("\u274C");
    const char* keep_label = gui::tx("\u2795");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttons =
        button_width(keep_label) + style.ItemSpacing.x + button_width(remove_label);
    // The field takes what the two buttons at the right end leave.
    const float field = ImGui::GetContentRegionAvail().x - buttons - style.ItemSpacing.x * 2.0f;
    ImGui::SetNextItemWidth(std::max(field, 120.0f));
    gui::input_text("##query", state.query);
    gui::hover_tooltip("Update the search and press enter to apply");
    if (ImGui::IsItemDeactivated() && enter && state.query != state.applied_query) {
        state.applied_query = state.query;
        edits.repattern = {search, state.query};
    }

    // Right to left from the row's end: "❌", then "➕".
    const float row_end = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), row_end - buttons));
    if (ImGui::Button(keep_label)) {
        pending_saved_search = search;
    }
    gui::hover_tooltip("Add to saved searches");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, REMOVE_COLOR);
    const bool remove = ImGui::Button(remove_label);
    ImGui::PopStyleColor();
    gui::hover_tooltip("Remove search");
    if (remove) {
        edits.remove = search;
    }
}

void FindingsView::apply(Edits& edits) {
    if (!edits.any()) {
        return;
    }
    if (edits.recolor) {
        edits.recolor->first->set_color(edits.recolor->second);
    }
    if (edits.rename) {
        edits.rename->first->set_name(std::move(edits.rename->second));
    }
    if (edits.remove) {
        search_svc->write()->remove_search(*edits.remove);
    }
    if (edits.repattern) {
        const auto& [search, pattern] = *edits.repattern;
        if (const auto compiled = compile_query(pattern); !compiled) {
            log.error("Failed to add: {}", compiled.error().message);
        } else {
            // The old search leaves the service before the worker can take in
            // the new one, else the removal would take the new entries too.
            search_svc->write()->remove_search(*search);
            const Search::Look look = search->look();
            if (auto sent = search_svc->search(search->id, look.name, pattern, look.color); !sent) {
                log.error("Failed to add: {}", sent.error().message);
            }
        }
    }
    // The chips and the windows show the change in the next frame.
    gui::Context::current().request_repaint();
}

SavedSearch saved_search_from(const Search& search) {
    const Search::Look look = search.look();
    return SavedSearch{
        .id = new_uuid(),
        .name = look.name,
        .query = search.pattern,
        .color = look.color,
        .icon = look.icon,
        .default_ = false,
        .editing = false,
    };
}

void add_to_saved_searches(FindingsView& findings, AppCtx& ctx) {
    const SearchPtr search = std::exchange(findings.pending_saved_search, nullptr);
    if (!search) {
        return;
    }
    SavedSearch saved = saved_search_from(*search);
    ctx.toasts.add(gui::Toast{
        .kind = gui::ToastKind::Info,
        .caption = "Added to saved searches",
        .duration = std::chrono::duration<double>(3.5),
        .show_progress_bar = true,
    });
    ctx.config.borrow_mut()->saved_searches.push_back(std::move(saved));
}

} // namespace merovan
