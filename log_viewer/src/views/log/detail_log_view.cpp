// The "Log Details" window: its text, built from at most 100 stored lines
// (never a walk over the store), and its window step.
#include "views/log/detail_log_view.h"

#include "components/log_data_table_format.h"
#include "types/uuid.h"

#include "platform/gui/context.h"
#include "platform/gui/input.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"

#include <boost/uuid/uuid_io.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace merovan {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD

// Appends `part` as the window shows it: each control character other than
// tab (C0, DEL and C1; a NUL would end the text ImGui reads) as U+FFFD. The
// carriage return that ends a line written with CR LF stays: it hides
// nothing, and ImGui draws it as nothing.
void append_shown(std::string& text, std::string_view part) {
    std::size_t kept = 0; // start of the run not yet appended
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        std::size_t length = 0;
        const bool line_end_cr = c == '\r' && i + 1 == part.size();
        if ((c < 0x20 && c != '\t' && !line_end_cr) || c == 0x7F) {
            length = 1;
        } else if (c == 0xC2 && i + 1 < part.size() &&
                   static_cast<unsigned char>(part[i + 1]) <= 0x9F &&
                   static_cast<unsigned char>(part[i + 1]) >= 0x80) {
            length = 2; // U+0080 .. U+009F
        }
        if (length > 0) {
            text.append(part, kept, i - kept);
            text += REPLACEMENT;
            i += length - 1;
            kept = i + 1;
        }
    }
    text.append(part, kept);
}

// The size of the text field: at least the space left in the scroll area,
// and as large as the text, so that the area scrolls to every end of it
// (ImGui's multi-line field itself scrolls only up and down). Call with the
// monospace font pushed.
ImVec2 field_size(DetailLogView& detail) {
    const float font_size = ImGui::GetFontSize();
    if (!detail.text_extent || detail.text_extent->font_size != font_size) {
        const std::string& text = *detail.text;
        // The field counts a line after the last line feed.
        const auto lines = static_cast<float>(std::count(text.begin(), text.end(), '\n') + 1);
        const float width = ImGui::CalcTextSize(gui::tx(text)).x;
        detail.text_extent = DetailLogView::TextExtent{font_size, ImVec2(width, lines * font_size)};
    }
    // The field's own padding around the text, below it once more, and room
    // for the cursor after the longest line.
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 text = detail.text_extent->size;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    return ImVec2(std::max(avail.x, text.x + pad.x * 2.0f + font_size),
                  std::max(avail.y, text.y + pad.y * 3.0f));
}

} // namespace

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
                append_shown(text, line.pod());
                text += ' ';
            }
            if (detail.show_container) {
                append_shown(text, line.container());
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
            append_shown(text, line.data());
            text += '\n';
        });
    }
    detail.text = std::move(text);
    detail.text_extent.reset();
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
        if (ImGui::BeginChild("details_text", ImVec2(0.0f, 0.0f), false,
                              ImGuiWindowFlags_HorizontalScrollbar)) {
            // An ordinary editable field, drawn without a frame so that it
            // reads as text: the user selects and copies; edits last until
            // the next rebuild.
            const gui::FontScope mono{gui::TextStyle::Monospace};
            ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
            // No side padding: ImGui's multi-line field lays its text out
            // that much wider than itself, and a field that can scroll
            // sideways, if only by its padding, keeps the sideways wheel
            // from the area around it.
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                ImVec2(0.0f, ImGui::GetStyle().FramePadding.y));
            if (gui::input_text_multiline("##details", *detail.text, field_size(detail))) {
                detail.text_extent.reset();
            }
            ImGui::PopStyleVar(2);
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
