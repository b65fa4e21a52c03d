/*
 * Draws the toast stack each frame on ImGui's foreground draw list, so the boxes lie over every
 * window. show_toasts first takes in the toasts posted from other threads, then ages the list by
 * ImGui's frame time step, and only then draws. Each box is as tall as its wrapped caption plus
 * the inner margins, and the next box starts TOAST_SPACING below it. While any toast is left it
 * asks for another frame, so toasts keep aging and leave on time even when nothing else redraws.
 */
#include "platform/gui/toasts.h"

#include "platform/gui/context.h"
#include "platform/gui/text.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <string>

namespace merovan::gui {

void show_toasts(ToastList& toasts) {
    toasts.take_posted();
    // Aging comes before drawing: a toast whose time has run out is dropped without being drawn
    // once more, and a newly raised one is only marked started, so it is first drawn with its full
    // time left.
    toasts.advance(std::chrono::duration<double>(ImGui::GetIO().DeltaTime));
    if (toasts.empty()) {
        return;
    }
    Context& ctx = Context::current();
    // Without this an idle window would draw no frames, and the toasts would neither age nor
    // leave.
    ctx.request_repaint();
    const Visuals& v = ctx.visuals();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    // For example, a display 300 points wide leaves 300 - 2 × (8 + 10) = 264, less than 420, so
    // captions wrap at 264; the floor of 40 keeps the wrap width positive in a very narrow window.
    const float wrap =
        std::min(TOAST_MAX_TEXT_WIDTH,
                 std::max(40.0f, display.x - 2.0f * (TOAST_MARGIN.x + TOAST_INNER_MARGIN.x)));
    float top = TOAST_MARGIN.y;
    for (const ShownToast& t : toasts.toasts()) {
        const std::string caption = to_drawable(t.toast.caption);
        const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, wrap, caption.c_str());
        const ImVec2 box_size(text.x + 2.0f * TOAST_INNER_MARGIN.x,
                              text.y + 2.0f * TOAST_INNER_MARGIN.y);
        // Right-aligned: the box's right edge lies TOAST_MARGIN.x from the display's right edge,
        // whatever the caption's width.
        const ImVec2 min(display.x - TOAST_MARGIN.x - box_size.x, top);
        const ImVec2 max(min.x + box_size.x, min.y + box_size.y);
        const float rounding = std::max(v.window_rounding, 4.0f);
        dl->AddRectFilled(min, max, ImGui::GetColorU32(v.window_fill), rounding);
        dl->AddRect(min, max, ImGui::GetColorU32(v.window_stroke.color), rounding, 0,
                    std::max(1.0f, v.window_stroke.width));
        const Color text_color =
            t.toast.kind == ToastKind::Error ? v.error_fg_color : v.text_color();
        dl->AddText(font, size, ImVec2(min.x + TOAST_INNER_MARGIN.x, min.y + TOAST_INNER_MARGIN.y),
                    ImGui::GetColorU32(text_color), caption.c_str(), nullptr, wrap);
        if (t.toast.show_progress_bar) {
            const float left = static_cast<float>(t.remaining_fraction());
            // The full bar leaves out one rounding at each end so that it stays clear of the
            // rounded corners: a box 200 wide with rounding 4 gives 192, and half the time left
            // draws 96 of it, in a strip 2 points tall just above the bottom edge.
            const float inner = box_size.x - 2.0f * rounding;
            const ImVec2 bar_min(min.x + rounding, max.y - 4.0f);
            dl->AddRectFilled(bar_min, ImVec2(bar_min.x + inner * left, max.y - 2.0f),
                              ImGui::GetColorU32(t.toast.kind == ToastKind::Error
                                                     ? v.error_fg_color
                                                     : v.hyperlink_color));
        }
        top = max.y + TOAST_SPACING;
    }
}

} // namespace merovan::gui
