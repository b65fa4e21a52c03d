#pragma once
// The frame's keyboard shortcuts: a key with an exact set of modifiers (the
// shortcut does not match while another modifier is held as well), taken out
// of the frame's input when matched.

#include "platform/gui/input.h"

#include <string>

namespace merovan {

struct KeyboardShortcut {
    gui::Modifiers modifiers;
    gui::Key key;
};

// Alt+C, Alt+P and Alt+S: open the "Context", "Pods" and "Saved searches" tabs.
inline constexpr KeyboardShortcut CONTEXT_SHORTCUT{gui::Modifiers::alt_only(), gui::Key::C};
inline constexpr KeyboardShortcut PODS_SHORTCUT{gui::Modifiers::alt_only(), gui::Key::P};
inline constexpr KeyboardShortcut SAVED_SEARCHES_SHORTCUT{gui::Modifiers::alt_only(), gui::Key::S};

// Whether this frame held the shortcut; takes every press of it out of the
// frame's input, so it counts once per frame and nothing later sees it.
bool consume_shortcut(gui::FrameInput& input, const KeyboardShortcut& shortcut);

// The shortcut as menus show it: "Alt+C", "Ctrl+Up".
std::string shortcut_text(const KeyboardShortcut& shortcut);

} // namespace merovan
