/*
 * Builds the menu text of a KeyboardShortcut and takes a matched shortcut out of the frame's
 * input. shortcut_text always puts the held modifiers in the order Ctrl, Alt, Shift before the
 * key's name.
 */
#include "main/shortcuts.h"

namespace merovan {

namespace {

std::string key_name(gui::Key key) {
    const int code = static_cast<int>(key);
    // Both ranges are tested on the raw code, so they need A..Z and Num0..Num9 to be contiguous in
    // the key enum. Any other key, such as F1, falls to the switch and shows as "?".
    if ((code >= static_cast<int>(gui::Key::A) && code <= static_cast<int>(gui::Key::Z)) ||
        (code >= static_cast<int>(gui::Key::Num0) && code <= static_cast<int>(gui::Key::Num9))) {
        return std::string(1, static_cast<char>(code)); // GLFW codes are ASCII here
    }
    switch (key) {
    case gui::Key::ArrowUp:
        return "Up";
    case gui::Key::ArrowDown:
        return "Down";
    case gui::Key::ArrowLeft:
        return "Left";
    case gui::Key::ArrowRight:
        return "Right";
    default:
        return "?";
    }
}

} // namespace

bool consume_shortcut(gui::FrameInput& input, const KeyboardShortcut& shortcut) {
    return input.consume_key(shortcut.modifiers, shortcut.key);
}

std::string shortcut_text(const KeyboardShortcut& shortcut) {
    std::string text;
    if (shortcut.modifiers.ctrl) {
        text += "Ctrl+";
    }
    if (shortcut.modifiers.alt) {
        text += "Alt+";
    }
    if (shortcut.modifiers.shift) {
        text += "Shift+";
    }
    return text + key_name(shortcut.key);
}

} // namespace merovan
