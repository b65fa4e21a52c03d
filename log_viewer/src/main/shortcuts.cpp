#include "main/shortcuts.h"

#include <imgui.h>

namespace merovan {

namespace {

struct KeyInfo {
    const char* name;
    // The ImGui named key for the arrows; letters and digits have none in
    // ImGui 1.86 and use their GLFW key code, which is their upper-case ASCII.
    int named_key;
    int ascii;
};

KeyInfo key_info(ShortcutKey key) {
    switch (key) {
    case ShortcutKey::ArrowUp:
        return {"Up", ImGuiKey_UpArrow, -1};
    case ShortcutKey::ArrowDown:
        return {"Down", ImGuiKey_DownArrow, -1};
    case ShortcutKey::Num0:
        return {"0", -1, '0'};
    case ShortcutKey::C:
        return {"C", -1, 'C'};
    case ShortcutKey::P:
        return {"P", -1, 'P'};
    case ShortcutKey::S:
        return {"S", -1, 'S'};
    }
    return {"", -1, -1};
}

} // namespace

int shortcut_key_index(ShortcutKey key) {
    const KeyInfo info = key_info(key);
    return info.named_key >= 0 ? ImGui::GetKeyIndex(info.named_key) : info.ascii;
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
    text += key_info(shortcut.key).name;
    return text;
}

} // namespace merovan
