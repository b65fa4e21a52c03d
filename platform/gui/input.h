#pragma once
// Input of the GUI, one layer below ImGui. The window (or the headless test
// harness) queues raw events; at the start of each frame InputQueue hands
// ImGui those that fit into one frame: a key or button that goes down and up
// again, a click followed by a move, and the like are spread over successive
// frames, so a quick tap between two frames is never lost (the caller draws
// another frame while events remain). The key presses of the frame are also
// kept in FrameInput, from which the program takes its keyboard shortcuts
// ("consume" them, so nothing else in the frame sees them again).
// Positions are in points, the GUI's logical unit.

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct ImGuiIO;

namespace merovan::gui {

// Key codes (the values are those of GLFW, which ImGui's key map uses here).
enum class Key : int {
    Space = 32,
    Num0 = 48,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    A = 65,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Escape = 256,
    Enter = 257,
    Tab = 258,
    Backspace = 259,
    Insert = 260,
    Delete = 261,
    ArrowRight = 262,
    ArrowLeft = 263,
    ArrowDown = 264,
    ArrowUp = 265,
    PageUp = 266,
    PageDown = 267,
    Home = 268,
    End = 269,
    KeypadEnter = 335,
    LeftShift = 340,
    LeftCtrl = 341,
    LeftAlt = 342,
    LeftSuper = 343,
    RightShift = 344,
    RightCtrl = 345,
    RightAlt = 346,
    RightSuper = 347,
};

// The modifier keys held with a key press.
struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;

    // Ctrl, the command modifier on Linux.
    static constexpr Modifiers command() { return {false, true, false}; }
    static constexpr Modifiers alt_only() { return {true, false, false}; }
    static constexpr Modifiers none() { return {}; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// One press of a key (auto-repeats count as presses) with its modifiers.
struct KeyPress {
    Key key;
    Modifiers modifiers;
};

// What the program reads of one frame's input beyond what ImGui offers.
class FrameInput {
public:
    // Takes every press of `key` with exactly these modifiers out of this
    // frame's input; true when there was at least one.
    bool consume_key(Modifiers modifiers, Key key);
    // Whether this frame holds a (not consumed) press of `key`, whatever the modifiers.
    bool key_pressed(Key key) const;
    // The presses of this frame that nobody consumed, in order.
    const std::vector<KeyPress>& presses() const { return presses_; }

    // The character typed in this frame that ImGui cannot take (one above
    // U+FFFF), if any; the focused text field of widgets.h takes it out.
    std::optional<char32_t> take_wide_char() { return std::exchange(wide_char_, std::nullopt); }

    void clear() {
        presses_.clear();
        wide_char_.reset();
    }
    void add(KeyPress press) { presses_.push_back(press); }
    void add_wide_char(char32_t c) { wide_char_ = c; }

private:
    std::vector<KeyPress> presses_;
    std::optional<char32_t> wide_char_;
};

struct MouseMoveEvent {
    float x, y; // points; -FLT_MAX when the pointer left the window
};
struct MouseButtonEvent {
    int button; // 0 primary, 1 secondary, 2 middle
    bool down;
};
struct WheelEvent {
    float dx, dy; // in lines; positive dy scrolls up
};
struct KeyEvent {
    Key key;
    bool down;
    bool repeat;
    Modifiers modifiers;
};
struct CharEvent {
    std::uint32_t codepoint;
};
struct FocusEvent {
    bool focused;
};
using InputEvent =
    std::variant<MouseMoveEvent, MouseButtonEvent, WheelEvent, KeyEvent, CharEvent, FocusEvent>;

// Raw events waiting for frames. Used on the UI thread only.
class InputQueue {
public:
    void push(InputEvent event) { events_.push_back(event); }
    void push_text(std::string_view utf8);
    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }

    // Applies to io the events that fit into one frame and records this
    // frame's key presses in `frame`; events that would collide with one
    // already applied wait for the next frame. A typed character above
    // U+FFFF, which ImGui cannot take, goes to `frame` in a frame without
    // other typed characters, so that it keeps its place among them.
    // Returns true when some wait.
    bool apply(ImGuiIO& io, FrameInput& frame);

private:
    std::deque<InputEvent> events_;
};

// Sets ImGui's key map to the Key codes above.
void install_key_map(ImGuiIO& io);

} // namespace merovan::gui
