#pragma once
// GUI helpers with fixed numbers, shared by the frame and the views: the body
// text size and the row height derived from it, two window-centring helpers
// and the test whether the pointer is over the free space of the window being
// laid out. Results are in points. "The ui" is ImGui's current window: its
// free space is the rectangle from the cursor to the end of its content region.

#include <imgui.h>

namespace merovan {

namespace gui {
class Context;
}

// A window's size and the position of its top-left corner.
struct WindowPlacement {
    ImVec2 size;
    ImVec2 pos;
};

// The size of the style's "Body" text style; 14 when the style has none.
float get_body_font_size(const gui::Context& ctx);
float get_body_font_size();
// get_body_font_size() x 1.4.
float get_row_height(const gui::Context& ctx);
float get_row_height();

// Size (w, h) and the position that centres such a window on the screen.
WindowPlacement get_wnd_center_pos(const gui::Context& ctx, float w, float h);
// Size (w, 400) and the position that centres such a window on the free
// space of the current window (the height is 400 even when that space is lower).
WindowPlacement get_rect_center_pos(float w);

// Whether the pointer is over the free space of the current window, inside
// its clip rectangle, and no other window (floating window, menu, pop-up)
// lies over it there.
bool ui_contains_pointer();

} // namespace merovan
