#pragma once
// The keyboard-controlled GUI scale: Ctrl+Up and Ctrl+Down change the GUI's
// points-to-pixels factor by 0.1 within 0.2..5, kept on the 0.1 grid.

#include <optional>
#include <string>

namespace merovan {

// The scale rule: current + 0.1 (up) - 0.1 (down), held within 0.2..5, then
// rounded to one decimal (halves away from zero), all in single precision.
float next_gui_scale(float current, bool up, bool down);

// The scale in its shortest decimal form, as the change record shows it: "1.1", "2".
std::string gui_scale_text(float scale);

// One frame's scale step: takes Ctrl+Up, Ctrl+Down and Ctrl+0 out of this
// frame's input (Ctrl+0 does nothing else), applies the rule to `current` and,
// when the result differs, writes the debug record "Changed GUI scale to <s>"
// and returns it for the caller to install from the next frame on.
std::optional<float> scale_ui_with_keyboard_shortcuts(float current);

} // namespace merovan
