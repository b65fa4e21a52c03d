#include "main/shortcuts.h"

#include <imgui.h>

namespace merovan {

namespace {

const char* key_name(ShortcutKey key) {
    switch (key) {
    case ShortcutKey::ArrowUp:
        return "Up";
    case ShortcutKey::ArrowDown:
        return "Down";
    case ShortcutKey::Num0:
        return "0";
    case ShortcutKey::C:
        return "C";
    case ShortcutKey::P:
        return "P";
    case ShortcutKey::S:
        return "S";
    }
    return "";
}

} // namespace

int shortcut_key_index(ShortcutKey key) {
    switch (key) {
    case ShortcutKey::ArrowUp:
        return ImGui::GetKeyIndex(ImGuiKey_UpArrow);
    case ShortcutKey::ArrowDown:
        return ImGui::GetKeyIndex(ImGuiKey_DownArrow);
    case ShortcutKey::Num0:
        return '0';
    case ShortcutKey::C:
        return 'C';
    case ShortcutKey::P:
        return 'P';
    case ShortcutKey::S:
        return 'S';
    }
    return -1;
}

bool consume_shortcut(const KeyboardShortcut& shortcut) {
    ImGuiIO& io = ImGui::GetIO();
    const KeyMods held{io.KeyCtrl, io.KeyAlt, io.KeyShift};
    if (held != shortcut.mods) {
        return false;
    }
    const int index = shortcut_key_index(shortcut.key);
    if (index < 0 || index >= IM_ARRAYSIZE(io.KeysDown) || !ImGui::IsKeyPressed(index, true)) {
        return false;
    }
    // ImGui 1.86 has no key ownership. A held key whose down-duration is a
    // hair above zero reads as "down, not pressed, not repeating" for the rest
    // of this frame, and the next frame continues counting from there, so the
    // press is gone without a fake release and press. (A swallowed repeat
    // restarts the repeat delay.)
    io.KeysDownDuration[index] = 1e-6f;
    return true;
}

std::string shortcut_text(const KeyboardShortcut& shortcut) {
    std::string text;
    if (shortcut.mods.ctrl) {
        text += "Ctrl+";
    }
    if (shortcut.mods.alt) {
        text += "Alt+";
    }
    if (shortcut.mods.shift) {
        text += "Shift+";
    }
    text += key_name(shortcut.key);
    return text;
}

} // namespace merovan
