#pragma once
// Headless test harness: real ImGui frames without a window, for testing
// views in plain unit tests. It owns a gui::Context with a fixed display
// size and a built font atlas (the default font set: ImGui's font and, when
// installed, Symbola), feeds it input through the same queue the window uses,
// runs frames with a fixed time step and afterwards tells what was drawn: the
// text of the frame, read back from its draw data (every run of glyphs with
// its rectangle and colour, "📊"-style characters restored), and ImGui's own
// windows and items.
//
//   gui::test::HeadlessFrame h({800, 600});
//   auto draw = [&] { ImGui::Begin("w"); clicked |= ImGui::Button("Go"); ImGui::End(); };
//   h.frame(draw);
//   h.click(h.find_text("Go")->center());
//   h.settle(draw);                      // frames until the input is used up
//   EXPECT_TRUE(clicked);
//
// Input takes effect in the next frame(s). Several events can need several
// frames (a press and a release of the same button never share one), so
// after injecting input call settle(), or frame() as often as the test needs.
// run_loop() instead draws frames the way the window's frame loop does, only
// while something wants one, so a test can show that an action completes
// without further input:
//
//   h.click(h.find_text("Exit")->center());
//   EXPECT_TRUE(h.run_loop([&] { return app.frame_step(h.ctx()); }).closed);

#include "platform/gui/context.h"
#include "platform/gui/input.h"

#include <imgui.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImGuiWindow;

namespace merovan::gui::test {

// One run of text drawn in the last frame: glyphs on one line, in one font,
// with the spaces between them restored.
struct DrawnText {
    std::string text;
    ImVec2 min;  // top-left of the line box (points)
    ImVec2 max;  // bottom-right
    ImU32 color; // of the first glyph
    float size;  // font size in points

    ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// The inner margin of a window drawn by draw_filling_display.
enum class Padding {
    Style, // the style's window padding
    None,  // none: the body's first item starts at the window's corner
};

// Draws `body` inside a borderless window named `id` that fills the display
// and never comes in front of floating windows, as a dock pane holds a tab.
template <class F>
void draw_filling_display(const char* id, F&& body, Padding padding = Padding::Style) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    if (padding == Padding::None) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    }
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (padding == Padding::None) {
        ImGui::PopStyleVar();
    }
    body();
    ImGui::End();
}

class HeadlessFrame {
public:
    explicit HeadlessFrame(ImVec2 display_size = ImVec2(1280.0f, 800.0f));
    ~HeadlessFrame();
    HeadlessFrame(const HeadlessFrame&) = delete;
    HeadlessFrame& operator=(const HeadlessFrame&) = delete;

    Context& ctx() { return ctx_; }
    ImVec2 display_size() const { return display_size_; }
    void set_display_size(ImVec2 size) { display_size_ = size; }
    // The time step of the following frames, in seconds (default 1/60).
    void set_time_step(double seconds) { time_step_ = seconds; }

    // Runs one frame: begin, draw(), end; then records what was drawn.
    void frame(const std::function<void()>& draw);
    // Runs n frames. A window that ImGui sizes itself is drawn from its
    // second frame on, so a test's first look needs two.
    void frames(int n, const std::function<void()>& draw);
    // Runs frames until no input waits, then one more (at most max_frames);
    // returns the number of frames run.
    int settle(const std::function<void()>& draw, int max_frames = 20);
    int frame_count() const { return frames_; }

    // How run_loop ended.
    struct LoopEnd {
        int frames = 0;      // frames drawn
        bool closed = false; // the step asked to close the window
        bool idle = false;   // nothing wanted another frame
    };
    // Draws frames as the window's frame loop does, with no further input:
    // one whenever input waits, a repaint was asked for or the GUI is still
    // settling after input, one time step after the last. A repaint asked
    // for a later moment (Context::request_repaint_after) is drawn at that
    // moment: the simulated clock moves on to it at once. `step` draws one
    // frame and returns true to close the window, which ends the loop after
    // that frame. When nothing wants a frame the loop waits up to `wait` (real
    // time) for a repaint request from another thread, then ends idle; it
    // also ends after max_frames.
    LoopEnd run_loop(const std::function<bool()>& step, int max_frames = 300,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(0));

    // Input for the next frames. Positions are in points.
    void move_mouse(ImVec2 pos);
    void mouse_down(int button = 0);
    void mouse_up(int button = 0);
    // Moves there, presses and releases.
    void click(ImVec2 pos, int button = 0);
    void double_click(ImVec2 pos);
    // Presses at `from`, moves in steps to `to` and releases there.
    void drag(ImVec2 from, ImVec2 to, int steps = 4);
    // Takes the pointer out of the window.
    void mouse_leave();
    // Wheel steps: positive dy scrolls up.
    void scroll(float dy, float dx = 0.0f);
    // Presses and releases a key with modifiers (the modifier keys are
    // pressed before it and released after it).
    void key(Key key, Modifiers modifiers = {});
    void type(std::string_view utf8);

    // The text of the last frame, in drawing order.
    const std::vector<DrawnText>& texts() const { return texts_; }
    // The first run whose text is exactly `text`, or null.
    const DrawnText* find_text(std::string_view text) const;
    // The first run that contains `text`, or null.
    const DrawnText* find_text_containing(std::string_view text) const;
    bool has_text(std::string_view text) const { return find_text(text) != nullptr; }
    // All runs joined by newlines (for failure messages).
    std::string all_text() const;

    // An ImGui window by name (also child windows: "parent/child_XXXXXXXX"), or null.
    ImGuiWindow* window(std::string_view name) const;
    // Whether a repaint was requested since the last call (takes the request).
    bool take_repaint_request() { return ctx_.repaint_signal()->take(); }

private:
    // One frame `seconds` after the last.
    void frame_after(double seconds, const std::function<void()>& draw);
    void record_text(const ImDrawData& data);
    void index_glyphs();

    struct GlyphRef {
        const ImFont* font;
        const ImFontGlyph* glyph;
    };

    Context ctx_;
    ImVec2 display_size_;
    double time_step_ = 1.0 / 60.0;
    int frames_ = 0;
    bool glyphs_stale_ = true;
    std::map<std::pair<float, float>, GlyphRef> glyphs_;
    std::vector<DrawnText> texts_;
};

} // namespace merovan::gui::test
