/*
 * Changes the GUI scale with Command+Up and Command+Down in steps of 0.1, kept within 0.2 to 5.0
 * and rounded to tenths; each change is logged and applied.
 */
#include "main/scale_helper.h"

#include "main/shortcuts.h"
#include "platform/gui/context.h"
#include "platform/logging/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace merovan {

namespace {

const logging::Logger log{"merovan::scale_helper"};

constexpr float STEP = 0.1f;
constexpr float MIN_SCALE = 0.2f;
constexpr float MAX_SCALE = 5.0f;

} // namespace

float next_gui_scale(float current, bool up, bool down) {
    // Both keys at once cancel out. Example: 4.95 with Up gives 5.05, which is clamped to 5.0.
    float s = current;
    if (up) {
        s += STEP;
    }
    if (down) {
        s -= STEP;
    }
    // Rounding to tenths removes the small float errors that repeated 0.1 steps would otherwise
    // pile up.
    s = std::min(MAX_SCALE, std::max(MIN_SCALE, s));
    // std::round rounds halves away from zero.
    return std::round(s * 10.0f) / 10.0f;
}

std::string gui_scale_text(float scale) {
    // fmt's default float form is the shortest text that reads back the same.
    return fmt::format("{}", scale);
}

void scale_ui_with_keyboard_shortcuts(gui::Context& ctx) {
    gui::FrameInput& input = ctx.input();
    const gui::Modifiers ctrl = gui::Modifiers::command();
    const bool up = consume_shortcut(input, {ctrl, gui::Key::ArrowUp});
    const bool down = consume_shortcut(input, {ctrl, gui::Key::ArrowDown});
    (void)consume_shortcut(input, {ctrl, gui::Key::Num0});

    const float current = ctx.pixels_per_point();
    const float next = next_gui_scale(current, up, down);
    if (next == current) {
        return;
    }
    log.debug("Changed GUI scale to {}", gui_scale_text(next));
    ctx.set_pixels_per_point(next);
}

} // namespace merovan
