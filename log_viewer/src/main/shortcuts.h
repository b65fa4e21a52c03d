#pragma once
// Keyboard shortcuts of the frame: a modifier set and a key, matched exactly
// (Ctrl+Up does not match while Shift or Alt is held as well) and taken out of
// the frame's input when matched, so no widget drawn later sees the press.

#include <string>

namespace merovan {

// The modifiers a shortcut needs; every other modifier must be up.
struct KeyMods {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    friend bool operator==(const KeyMods&, const KeyMods&) = default;
};

// The keys the frame's shortcuts use.
enum class ShortcutKey { ArrowUp, ArrowDown, Num0, C, P, S };

struct KeyboardShortcut {
    KeyMods mods;
    ShortcutKey key;
};

// The ImGui user key index of a key (io.KeysDown[] slot): the key map's entry
// for the arrows, the GLFW key code (= upper-case ASCII) for letters and digits.
int shortcut_key_index(ShortcutKey key);

// Whether the shortcut was pressed in this frame (a key repeat counts as a
// press); when it was, the press is swallowed for the rest of the frame. A
// shortcut counts once per frame however many presses the frame holds.
bool consume_shortcut(const KeyboardShortcut& shortcut);

// The shortcut as menus show it: "Alt+C", "Ctrl+Up".
std::string shortcut_text(const KeyboardShortcut& shortcut);

} // namespace merovan
