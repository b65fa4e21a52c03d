/*
 * Buffers platform input events and hands them to ImGui one frame at a time. InputQueue::apply
 * drains the queue in order into ImGuiIO and a FrameInput. It stops at the first event that would
 * clash with a change the frame has already taken, and leaves that event and all after it for a
 * later frame. FrameInput keeps the non-modifier key presses for the program's own shortcuts, and
 * the characters above U+FFFF that ImGui cannot take. install_key_map must run before ImGui reads
 * keys, because KeysDown is indexed by the Key values.
 */
#include "platform/gui/input.h"

#include <imgui.h>

#include <algorithm>
#include <bitset>

namespace merovan::gui {

// The modifier set must match exactly, so Ctrl+Z does not consume Ctrl+Shift+Z. Every matching
// press is removed, and the result is true when at least one was.
bool FrameInput::consume_key(Modifiers modifiers, Key key) {
    const auto before = presses_.size();
    std::erase_if(presses_,
                  [&](const KeyPress& p) { return p.key == key && p.modifiers == modifiers; });
    return presses_.size() != before;
}

// Ignores modifiers and leaves the press in place for consume_key.
bool FrameInput::key_pressed(Key key) const {
    return std::any_of(presses_.begin(), presses_.end(),
                       [&](const KeyPress& p) { return p.key == key; });
}

void InputQueue::push_text(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        std::size_t len = 1;
        // The lead byte gives the length. A stray 0x80–0xBF byte is pushed as a character of that
        // value, and a sequence cut off at the end pushes the bits read so far.
        if (c >= 0xF0) {
            cp = c & 0x07u;
            len = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0Fu;
            len = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1Fu;
            len = 2;
        }
        // For "é" (C3 A9): the lead gives 0x03 and length 2, then (0x03 << 6) | 0x29 = 0xE9.
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        push(CharEvent{cp});
        i += len;
    }
}

namespace {

bool is_ctrl(Key k) {
    return k == Key::LeftCtrl || k == Key::RightCtrl;
}
bool is_shift(Key k) {
    return k == Key::LeftShift || k == Key::RightShift;
}
bool is_alt(Key k) {
    return k == Key::LeftAlt || k == Key::RightAlt;
}
bool is_super(Key k) {
    return k == Key::LeftSuper || k == Key::RightSuper;
}

// The flags come from the held keys, not from the events' modifiers. Releasing one Ctrl leaves
// KeyCtrl set while the other is down.
void update_modifier_state(ImGuiIO& io) {
    const auto down = [&](Key k) { return io.KeysDown[static_cast<int>(k)]; };
    io.KeyCtrl = down(Key::LeftCtrl) || down(Key::RightCtrl);
    io.KeyShift = down(Key::LeftShift) || down(Key::RightShift);
    io.KeyAlt = down(Key::LeftAlt) || down(Key::RightAlt);
    io.KeySuper = down(Key::LeftSuper) || down(Key::RightSuper);
}

} // namespace

bool InputQueue::apply(ImGuiIO& io, FrameInput& frame) {
    frame.clear();
    // What this frame has already taken in; an event that would undo or
    // blur it waits for the next frame.
    std::bitset<512> keys_changed;
    unsigned buttons_changed = 0;
    bool moved = false;
    bool wheeled = false;
    bool typed = false;
    bool typed_wide = false; // a character above U+FFFF: the frame's only one

    while (!events_.empty()) {
        const InputEvent& ev = events_.front();
        bool take = true;
        if (const auto* m = std::get_if<MouseMoveEvent>(&ev)) {
            // A move waits behind this frame's button, wheel, key or character changes, so ImGui
            // sees those at the earlier position.
            take = buttons_changed == 0 && !wheeled && keys_changed.none() && !typed;
            if (take) {
                io.MousePos = ImVec2(m->x, m->y);
                moved = true;
            }
        } else if (const auto* b = std::get_if<MouseButtonEvent>(&ev)) {
            // Each button changes at most once a frame. The release of a quick click waits, so the
            // press lasts a whole frame.
            const unsigned bit = 1u << static_cast<unsigned>(b->button);
            // A press or release waits for the frame after a move, so that a
            // drag is seen held at its end before it is released.
            take = (buttons_changed & bit) == 0 && !wheeled && !moved;
            // An out-of-range button is consumed without effect.
            if (take && b->button >= 0 && b->button < IM_ARRAYSIZE(io.MouseDown)) {
                io.MouseDown[b->button] = b->down;
                buttons_changed |= bit;
            }
        } else if (const auto* w = std::get_if<WheelEvent>(&ev)) {
            take = !moved && buttons_changed == 0;
            if (take) {
                io.MouseWheelH += w->dx;
                io.MouseWheel += w->dy;
                wheeled = true;
            }
        } else if (const auto* k = std::get_if<KeyEvent>(&ev)) {
            const int code = static_cast<int>(k->key);
            // A key code outside KeysDown is taken and dropped, so it cannot hold up the queue.
            const bool valid = code >= 0 && code < IM_ARRAYSIZE(io.KeysDown);
            take = !valid || (!keys_changed.test(static_cast<std::size_t>(code)) && !typed &&
                              buttons_changed == 0);
            if (take && valid) {
                // A repeat keeps the key down; ImGui makes its own repeats.
                if (k->down && !k->repeat) {
                    io.KeysDown[code] = true;
                    keys_changed.set(static_cast<std::size_t>(code));
                } else if (!k->down) {
                    io.KeysDown[code] = false;
                    keys_changed.set(static_cast<std::size_t>(code));
                }
                update_modifier_state(io);
                if (k->down && !is_ctrl(k->key) && !is_shift(k->key) && !is_alt(k->key) &&
                    !is_super(k->key)) {
                    frame.add(KeyPress{k->key, k->modifiers});
                }
            }
        } else if (const auto* c = std::get_if<CharEvent>(&ev)) {
            const bool wide = c->codepoint > 0xFFFF;
            // One wide character at most per frame, and none after a narrow one. This keeps the
            // order between io's characters and the frame's characters.
            take = keys_changed.none() && buttons_changed == 0 && !moved && !wheeled &&
                   !typed_wide && !(wide && typed);
            if (take && wide) {
                frame.add_wide_char(static_cast<char32_t>(c->codepoint));
                typed_wide = true;
            } else if (take) {
                io.AddInputCharacter(c->codepoint);
            }
            typed |= take;
        } else if (const auto* f = std::get_if<FocusEvent>(&ev)) {
            // Focus events are always taken.
            io.AddFocusEvent(f->focused);
            if (!f->focused) {
                // Keys released while the window had no focus never arrive.
                std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
                std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
                update_modifier_state(io);
            }
        }
        // Stopping at the first waiting event keeps the order: nothing behind it is applied before
        // it.
        if (!take) {
            break;
        }
        events_.pop_front();
    }
    // True while events remain, which must be applied in a later frame.
    return !events_.empty();
}

// Only these keys are mapped. The letters are the ones ImGui's text widgets use for select-all,
// copy, paste, cut, redo and undo.
void install_key_map(ImGuiIO& io) {
    const auto map = [&](ImGuiKey_ imgui_key, Key key) {
        io.KeyMap[imgui_key] = static_cast<int>(key);
    };
    map(ImGuiKey_Tab, Key::Tab);
    map(ImGuiKey_LeftArrow, Key::ArrowLeft);
    map(ImGuiKey_RightArrow, Key::ArrowRight);
    map(ImGuiKey_UpArrow, Key::ArrowUp);
    map(ImGuiKey_DownArrow, Key::ArrowDown);
    map(ImGuiKey_PageUp, Key::PageUp);
    map(ImGuiKey_PageDown, Key::PageDown);
    map(ImGuiKey_Home, Key::Home);
    map(ImGuiKey_End, Key::End);
    map(ImGuiKey_Insert, Key::Insert);
    map(ImGuiKey_Delete, Key::Delete);
    map(ImGuiKey_Backspace, Key::Backspace);
    map(ImGuiKey_Space, Key::Space);
    map(ImGuiKey_Enter, Key::Enter);
    map(ImGuiKey_Escape, Key::Escape);
    map(ImGuiKey_KeyPadEnter, Key::KeypadEnter);
    map(ImGuiKey_A, Key::A);
    map(ImGuiKey_C, Key::C);
    map(ImGuiKey_V, Key::V);
    map(ImGuiKey_X, Key::X);
    map(ImGuiKey_Y, Key::Y);
    map(ImGuiKey_Z, Key::Z);
}

} // namespace merovan::gui
