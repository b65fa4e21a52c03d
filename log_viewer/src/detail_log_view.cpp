// The "Log Details" window: its text, built from at most 100 stored lines
// (never a walk over the store), and its window step.
#include "detail_log_view.h"

#include "components/log_data_table_format.h"
#include "types/uuid.h"

#include "platform/gui/context.h"
#include "platform/gui/input.h"
#include "platform/gui/text.h"

#include <boost/uuid/uuid_io.hpp>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <cmath>

namespace merovan {

DetailLogView::DetailLogView() : window_id("log_details_" + boost::uuids::to_string(new_uuid())) {}

void set_detail_log_data(DetailLogView& detail, const LogStore::ReadGuard& lines) {
    if (!detail.row) {
        return;
    }
    const auto count = static_cast<std::size_t>(std::max(0.0f, std::floor(detail.line_count)));
    const std::size_t first = *detail.row;
    const bool prefixed = detail.show_pod || detail.show_container || detail.show_timestamp;
    std::string text;
    if (first < lines.size()) {
        const std::size_t last = first + std::min(count, lines.size() - first);
        lines.for_range(first, last, [&](std::size_t, const LogData& line) {
            if (detail.show_pod) {
                text += line.pod();
                text += ' ';
            }
            if (detail.show_container) {
                text += line.container();
                text += ' ';
            }
            if (detail.show_timestamp) {
                if (const auto timestamp = line.timestamp()) {
                    append_timestamp(text, *timestamp);
                    text += ' ';
                }
            }
            if (prefixed) {
                text += ' ';
            }
            text += line.data();
            text += '\n';
        });
    }
    detail.text = std::move(text);
}

void show_detail_window(DetailLogView& detail, const LogStore::ReadGuard& lines) {
    if (!detail.text) {
        return;
    }
    if (gui::Context::current().input().key_pressed(gui::Key::Escape)) {
        detail.open = false;
    }
    if (!detail.open) {
        return;
    }
    if (detail.position) {
        ImGui::SetNextWindowSize(detail.position->size, ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowPos(detail.position->pos, ImGuiCond_FirstUseEver);
    }
    const std::string title = "Log Details###" + detail.window_id;
    bool changed = false;
    if (ImGui::Begin(title.c_str(), &detail.open, ImGuiWindowFlags_HorizontalScrollbar)) {
        changed |= ImGui::Checkbox("Show pod", &detail.show_pod);
        ImGui::SameLine();
        changed |= ImGui::Checkbox("Show container", &detail.show_container);
        ImGui::SameLine();
        changed |= ImGui::Checkbox("Show timestamp", &detail.show_timestamp);
        ImGui::Separator();
        if (ImGui::BeginChild("details_text", ImVec2(0.0f, 0.0f))) {
            // An ordinary editable field, drawn without a frame so that it
            // reads as text: the user selects and copies; edits last until
            // the next rebuild.
            const gui::FontScope mono{gui::TextStyle::Monospace};
            ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
            ImGui::InputTextMultiline("##details", &*detail.text, ImGui::GetContentRegionAvail());
            ImGui::PopStyleVar();
            ImGui::PopStyleColor();
        }
        ImGui::EndChild();
    }
    ImGui::End();
    if (changed) {
        set_detail_log_data(detail, lines);
    }
}

} // namespace merovan
