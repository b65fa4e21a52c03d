#pragma once
// Draws the raised toasts (toast_list.h) over everything else, stacked down
// from the top-right corner of the window: 8 points from the corner, 8 points
// between toasts, the caption 10 points inside its box, errors in the error
// colour, and a bar along the bottom that shrinks as the toast's time runs
// out when the toast asks for one. Call it last in the frame; it takes in the
// toasts posted from other threads, ages the toasts by the frame's time step
// and asks for frames while any is shown.

#include "platform/gui/toast_list.h"

#include <imgui.h>

namespace merovan::gui {

// Geometry of the toast stack, in points.
inline const ImVec2 TOAST_MARGIN{8.0f, 8.0f};
inline constexpr float TOAST_SPACING = 8.0f;
inline const ImVec2 TOAST_INNER_MARGIN{10.0f, 10.0f};
// Captions wrap at this width.
inline constexpr float TOAST_MAX_TEXT_WIDTH = 420.0f;

void show_toasts(ToastList& toasts);

} // namespace merovan::gui
