/*
 * Measures ImGui windows and the screen to size rows, place centred windows and test for hover.
 * Sizes come from the context's text styles, with 14 as the fallback. The free-space rectangle,
 * from the cursor to the end of the content region, is shared by get_rect_center_pos and
 * ui_contains_pointer.
 */
#include "components/ui_helpers.h"

#include "platform/gui/context.h"

#include <imgui_internal.h>

namespace merovan {

namespace {

ImRect free_space() {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    return ImRect(min, ImVec2(min.x + avail.x, min.y + avail.y));
}

} // namespace

float get_body_font_size(const gui::Context& ctx) {
    const auto& styles = ctx.style().text_styles;
    const auto body = styles.find(gui::TextStyle::Body);
    return body != styles.end() ? body->second.size : 14.0f;
}

float get_body_font_size() {
    return get_body_font_size(gui::Context::current());
}

float get_row_height(const gui::Context& ctx) {
    // With the 14-point fallback, a row is 19.6 points high.
    return get_body_font_size(ctx) * 1.4f;
}

float get_row_height() {
    return get_row_height(gui::Context::current());
}

WindowPlacement get_wnd_center_pos(const gui::Context& ctx, float w, float h) {
    // Switches to ctx's ImGui context only to read its main viewport, then restores the caller's
    // context.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx.imgui());
    const ImGuiViewport* screen = ImGui::GetMainViewport();
    const ImVec2 min = screen->Pos;
    const ImVec2 max(screen->Pos.x + screen->Size.x, screen->Pos.y + screen->Size.y);
    ImGui::SetCurrentContext(previous);
    const ImVec2 center((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    return {ImVec2(w, h), ImVec2(center.x - w * 0.5f, center.y - h * 0.5f)};
}

WindowPlacement get_rect_center_pos(float w) {
    const ImRect area = free_space();
    const ImVec2 center = area.GetCenter();
    // The top edge is the centre minus half of the fixed 400-point height.
    return {ImVec2(w, 400.0f), ImVec2(center.x - w * 0.5f, center.y - 200.0f)};
}

bool ui_contains_pointer() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiWindow* window = g.CurrentWindow;
    ImRect area = free_space();
    // Clipping drops any part of the free space outside the window's clip rectangle. An empty
    // result or an unavailable mouse position counts as no hover.
    area.ClipWithFull(window->ClipRect);
    if (!(area.GetWidth() > 0.0f && area.GetHeight() > 0.0f) || !ImGui::IsMousePosValid()) {
        return false;
    }
    if (!area.Contains(g.IO.MousePos)) {
        return false;
    }
    // The topmost window under the pointer must belong to this window's own
    // layer: the same root window (its child windows included).
    return g.HoveredWindow != nullptr && g.HoveredWindow->RootWindow == window->RootWindow;
}

} // namespace merovan
