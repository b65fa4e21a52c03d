#pragma once
// The GUI context: one ImGui context together with what this program adds to
// it: the style (named text styles, the menu margin and the Visuals), the
// font definitions and the fonts baked from them (with the characters met in
// drawn text, see fonts.h), the GUI scale (pixels per point; everything ImGui
// lays out is in points), the input of the current frame and the repaint
// requests. The application frame (app.h) and the
// headless test harness (testing/headless_frame.h) both drive a Context the
// same way: begin_frame(), draw with ImGui, end_frame().
//
// The frame loop draws reactively: a frame when input waits, a repaint was
// asked for (now, or for a moment to come: request_repaint_after), or the
// GUI has not settled since the last input (take_frame_wanted). ImGui needs
// frames after input to settle: hover, pop-up and focus states follow a
// frame later and auto-sized windows are measured before they show. So after
// each frame that took input at least FRAMES_AFTER_INPUT more are drawn, and
// more while ImGui's state (hovered, active and focused items, open pop-ups,
// appearing or moving windows, fades, the drawn geometry) still changes from
// one frame to the next, at most MAX_SETTLE_FRAMES in a row. Holding an item
// with a mouse button wants no frames of its own: the pointer's moves are
// input, and while the held item's drawing changes (a button in repeat mode
// that repeats, a value that follows the hold) a frame is asked for at each
// moment ImGui repeats a held button, until a repeat changes nothing.
//
// Time here is the frame clock: the sum of the time steps given to
// begin_frame (the window gives the real time between frames, the headless
// harness a simulated one). Characters met in drawn text wait for the next
// atlas build with stand-in glyphs; builds for them come at most once every
// FONT_BUILD_INTERVAL, and a frame is asked for when the next one falls due,
// so their glyphs appear without further input.
//
// Context::current() is the context whose frame is being drawn. Everything
// here is used on the UI thread only, except request_repaint() and the
// function repaint_fn() hands out, which any thread may call at any time
// (also after the context is gone: the request is then dropped).

#include "platform/gui/fonts.h"
#include "platform/gui/input.h"
#include "platform/gui/text.h"
#include "platform/gui/visuals.h"

#include <imgui.h>

#include <any>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace merovan::gui {

// The spacing that the program sets beyond ImGui's own style sizes.
struct Spacing {
    // Inner margin of drop-down menus (see begin_menu in widgets.h).
    ImVec2 menu_margin{8.0f, 8.0f};
};

struct Style {
    std::map<TextStyle, FontId> text_styles = default_text_styles();
    Spacing spacing;
    Visuals visuals = Visuals::dark();
};

// A repaint request that outlives the GUI: background work keeps a share.
class RepaintSignal {
public:
    // Marks a repaint as wanted and wakes the frame loop; any thread.
    void request();
    // Takes the mark (UI thread).
    bool take() { return requested_.exchange(false); }
    bool pending() const { return requested_.load(); }
    // The function that wakes a waiting frame loop; empty detaches it.
    void set_waker(std::function<void()> waker);

private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    std::function<void()> waker_;
};

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The context whose ImGui context is current.
    static Context& current();
    ImGuiContext* imgui() const { return imgui_; }

    const Style& style() const { return style_; }
    // Replaces the style; the visuals reach ImGui's style at once, new text
    // style sizes are baked at the next frame.
    void set_style(Style style);
    // Replaces the visuals only, with immediate effect.
    void set_visuals(const Visuals& visuals);
    const Visuals& visuals() const { return style_.visuals; }

    const FontDefinitions& font_definitions() const { return font_definitions_; }
    // Installs a font set from the next frame on; nothing happens when it
    // equals the installed one.
    void set_fonts(FontDefinitions definitions);
    // The font of a text style (Body when the style lacks it) or of a FontId.
    FontId text_style_font(TextStyle style) const;
    // The baked ImFont nearest to `id` and the scale that brings it to id's size.
    ImFont* font(FontId id, float* scale) const;
    // The real glyph of a character in the baked font nearest to `id`, or
    // null while the atlas lacks it (see fonts.h).
    const ImFontGlyph* glyph(FontId id, char32_t c) const { return fonts_.real_glyph(id, c); }
    // The characters met in drawn text that the atlas holds beyond its base set.
    const ExtraCharacters& extra_characters() const { return extra_characters_; }
    // How often the font atlas has been built.
    int font_builds() const { return font_builds_; }

    // Points to pixels; a change takes effect at the next frame (the fonts
    // are baked anew for it) and asks for a repaint.
    float pixels_per_point() const { return pixels_per_point_; }
    void set_pixels_per_point(float ppp);

    InputQueue& input_queue() { return input_queue_; }
    // This frame's key presses (take shortcuts out of it with consume_key).
    FrameInput& input() { return frame_input_; }

    // Asks for another frame soon; any thread.
    void request_repaint() { repaint_->request(); }
    // Asks for a frame once `seconds` have passed since the current (or, between
    // frames, the last) frame began; the earliest such moment counts (UI thread).
    void request_repaint_after(double seconds);
    // Seconds from the start of the last frame until the frame asked for
    // with request_repaint_after falls due; none when none is asked for.
    std::optional<double> repaint_due() const;
    // Whether the frame loop should draw a frame now, `since_last_frame`
    // seconds after the last frame began: input waits, a repaint was asked
    // for (the request is taken) or falls due, or the GUI is still settling.
    bool take_frame_wanted(double since_last_frame = 0.0);
    // Whether the GUI is still settling after input (frames are owed).
    bool settling() const { return settle_frames_ > 0; }
    // A function that asks this GUI for a frame, for background work.
    std::function<void()> repaint_fn() const;
    const std::shared_ptr<RepaintSignal>& repaint_signal() const { return repaint_; }

    // Called after the fonts were baked anew (the renderer uploads the atlas).
    void set_fonts_rebuilt_hook(std::function<void()> hook) { fonts_rebuilt_ = std::move(hook); }

    // Starts a frame: display size in points, seconds since the last frame.
    // Bakes fonts when needed, hands the queued input to ImGui (asking for
    // another frame when some of it has to wait) and calls ImGui::NewFrame.
    void begin_frame(ImVec2 display_size, double delta_seconds);
    // Ends the frame (ImGui::Render) and gives its draw data. Characters
    // the frame drew without their glyph are added to the atlas, with their
    // blocks; it is built anew at the start of the first frame at least
    // FONT_BUILD_INTERVAL after the last build, and a repaint is asked for
    // that moment.
    ImDrawData* end_frame();
    // Seconds on the frame clock at the start of the current (or last) frame.
    double frame_time() const { return time_; }

    // Frames drawn after a frame that took input, at the least.
    static constexpr int FRAMES_AFTER_INPUT = 3;
    // Frames in a row drawn only because ImGui's state still changed.
    static constexpr int MAX_SETTLE_FRAMES = 60;
    // The shortest time between two builds of the atlas for characters met
    // in drawn text (seconds). A new scale, new fonts or new text style
    // sizes build it at the next frame regardless.
    static constexpr double FONT_BUILD_INTERVAL = 1.0;

    // Keeps a string until the next frame starts and gives its C string.
    const char* keep_for_frame(std::string text);

    // The field forms of the text in ImGui's text fields (text.h): the text
    // fields of widgets.h, typed characters and the clipboard use them.
    FieldCodes& field_codes() { return field_codes_; }

    // The system clipboard as UTF-8 text. ImGui's fields copy to it and paste
    // from it through field_codes(). Until one is set, the context keeps a
    // clipboard of its own.
    struct Clipboard {
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };
    void set_clipboard(Clipboard clipboard) { clipboard_ = std::move(clipboard); }

    // State a widget keeps from frame to frame under its ImGui id (created
    // on first use). The program keeps no widget memory between runs.
    template <class T>
    T& memory(ImGuiID id) {
        std::any& slot = memory_[id];
        if (!slot.has_value() || slot.type() != typeid(T)) {
            slot = T{};
        }
        return std::any_cast<T&>(slot);
    }

private:
    void bake_fonts();
    std::vector<FontId> needed_fonts() const;
    // Notes what this frame leaves behind for the next (see the file comment).
    void note_settling(const ImDrawData& data);
    // Asks for frames at ImGui's repeat moments while a held item's drawing changes.
    void note_held_item(const ImDrawData& data);
    void take_missing_glyphs(const ImDrawData& data);

    ImGuiContext* imgui_ = nullptr;
    Style style_;
    FontDefinitions font_definitions_;
    FontSet fonts_;
    bool fonts_dirty_ = true;
    // Characters met that the atlas does not hold yet.
    bool characters_waiting_ = false;
    std::optional<double> last_font_build_;
    double time_ = 0.0;
    std::optional<double> repaint_at_;
    // The drawing of the last frame while an item was held.
    std::optional<std::uint64_t> held_content_;
    float pixels_per_point_ = 1.0f;
    float baked_pixels_per_point_ = 0.0f;
    std::vector<FontId> baked_sizes_;
    ExtraCharacters extra_characters_;
    int font_builds_ = 0;
    InputQueue input_queue_;
    FrameInput frame_input_;
    std::shared_ptr<RepaintSignal> repaint_ = std::make_shared<RepaintSignal>();
    std::function<void()> fonts_rebuilt_;
    std::deque<std::string> frame_strings_;
    FieldCodes field_codes_;
    std::string own_clipboard_;
    Clipboard clipboard_{[this] { return own_clipboard_; },
                         [this](const std::string& text) { own_clipboard_ = text; }};
    std::string pasted_; // the field form of the last paste, as ImGui reads it
    std::unordered_map<ImGuiID, std::any> memory_;
    int settle_frames_ = 0;
    int unsettled_run_ = 0;
    std::uint64_t last_state_ = 0;
};

} // namespace merovan::gui
