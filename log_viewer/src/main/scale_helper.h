#pragma once
// The keyboard-controlled GUI scale: Ctrl+Up and Ctrl+Down change the GUI's
// points-to-pixels factor by 0.1 within 0.2..5, kept on the 0.1 grid.

#include <string>

namespace merovan {

namespace gui {
class Context;
}

// The scale rule: current + 0.1 (up) - 0.1 (down), held within 0.2..5, then
// rounded to one decimal (halves away from zero), all in single precision.
float next_gui_scale(float current, bool up, bool down);

// The scale in its shortest decimal form, as the change record shows it: "1.1", "2".
std::string gui_scale_text(float scale);

// One frame's scale step: takes Ctrl+Up, Ctrl+Down and Ctrl+0 out of this
// frame's input (Ctrl+0 does nothing else), applies the rule to the current
// scale and, when the result differs, writes the debug record "Changed GUI
// scale to <s>" and has the GUI use it from the next frame on. Because it runs
// every frame, a starting factor off the grid (1.25) is rounded at once.
void scale_ui_with_keyboard_shortcuts(gui::Context& ctx);

} // namespace merovan
