#include "platform/gui/context.h"

#include "platform/base/check.h"
#include "platform/logging/log.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string_view>

namespace merovan::gui {

namespace {
const logging::Logger log{"merovan::gui"};

// FNV-1a over the bytes of plain values.
class StateHash {
public:
    template <class T>
    void add(const T& value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            hash_ = (hash_ ^ bytes[i]) * 1099511628211ull;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// What of ImGui's state at the end of a frame makes the next frame differ
// when it changed: hovered, active and focused items and windows, the open
// pop-ups, windows that appear (measured while hidden), move or resize, the
// modal dimming and window-switch fades, the cursor and the drawn geometry.
std::uint64_t settle_state(const ImGuiContext& g, const ImDrawData& data) {
    StateHash h;
    h.add(g.HoveredId);
    h.add(g.ActiveId);
    h.add(g.NavId);
    h.add(g.HoveredWindow);
    h.add(g.NavWindow);
    h.add(g.MovingWindow);
    h.add(g.NavWindowingTarget);
    h.add(g.NavWindowingTargetAnim);
    h.add(g.DragDropActive);
    h.add(g.DimBgRatio);
    h.add(g.NavWindowingHighlightAlpha);
    h.add(g.MouseCursor);
    h.add(g.OpenPopupStack.Size);
    for (const ImGuiPopupData& popup : g.OpenPopupStack) {
        h.add(popup.PopupId);
    }
    for (const ImGuiWindow* w : g.Windows) {
        if (w->Active) {
            h.add(w->ID);
            h.add(w->Pos);
            h.add(w->Size);
            h.add(w->ContentSize);
            h.add(w->Scroll);
            h.add(w->HiddenFramesCanSkipItems);
            h.add(w->HiddenFramesCannotSkipItems);
        }
    }
    h.add(data.CmdListsCount);
    h.add(data.TotalVtxCount);
    h.add(data.TotalIdxCount);
    return h.value();
}

// The mouse button that holds the active item (a button, a scroll bar, a
// drag), or -1 when no item is held with one.
int holding_button(const ImGuiContext& g) {
    if (g.ActiveId == 0) {
        return -1;
    }
    const int active = g.ActiveIdMouseButton;
    if (active >= 0 && active < IM_ARRAYSIZE(g.IO.MouseDown) && g.IO.MouseDown[active]) {
        return active;
    }
    for (int b = 0; b < IM_ARRAYSIZE(g.IO.MouseDown); ++b) {
        if (g.IO.MouseDown[b]) {
            return b;
        }
    }
    return -1;
}

// A hash of everything a frame drew: vertices, indices, clip rectangles and
// textures of every draw command.
std::uint64_t drawn_content(const ImDrawData& data) {
    const std::hash<std::string_view> bytes;
    const auto view = [](const auto& vector) {
        return std::string_view(reinterpret_cast<const char*>(vector.Data),
                                static_cast<std::size_t>(vector.Size) * sizeof(vector.Data[0]));
    };
    StateHash h;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        h.add(bytes(view(list.VtxBuffer)));
        h.add(bytes(view(list.IdxBuffer)));
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            h.add(cmd.ClipRect);
            h.add(cmd.TextureId);
            h.add(cmd.VtxOffset);
            h.add(cmd.IdxOffset);
            h.add(cmd.ElemCount);
        }
    }
    return h.value();
}

// Seconds from a button held `held` seconds to the next moment ImGui repeats
// it (IsMouseClicked with repeat: after KeyRepeatDelay, then at half
// KeyRepeatRate), a millisecond past it so that the frame lands beyond.
double until_next_repeat(const ImGuiIO& io, float held) {
    const double delay = io.KeyRepeatDelay;
    const double rate = std::max(io.KeyRepeatRate * 0.5, 1e-3);
    double next = delay;
    if (held >= delay) {
        next = delay + (std::floor((held - delay) / rate) + 1.0) * rate;
    }
    return next - held + 1e-3;
}

// Slack for comparing moments of the frame clock, which sums time steps.
constexpr double CLOCK_SLACK = 1e-6;

} // namespace

void RepaintSignal::request() {
    requested_.store(true);
    std::lock_guard lock(mutex_);
    if (waker_) {
        waker_();
    }
}

void RepaintSignal::set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

Context::Context() {
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.UserData = this;
    // The program keeps no widget memory between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    install_key_map(io);
    io.ClipboardUserData = this;
    io.GetClipboardTextFn = [](void* user) -> const char* {
        Context& ctx = *static_cast<Context*>(user);
        ctx.pasted_ = ctx.field_codes_.to_field(ctx.clipboard_.get());
        return ctx.pasted_.c_str();
    };
    io.SetClipboardTextFn = [](void* user, const char* text) {
        Context& ctx = *static_cast<Context*>(user);
        ctx.clipboard_.set(ctx.field_codes_.from_field(text != nullptr ? text : ""));
    };
    font_definitions_ = FontDefinitions::defaults();
    apply_visuals(style_.visuals, ImGui::GetStyle());
}

Context::~Context() {
    repaint_->set_waker({});
    ImGui::DestroyContext(imgui_);
}

Context& Context::current() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    MEROVAN_CHECK(ctx != nullptr, "no GUI context is current");
    return *static_cast<Context*>(ImGui::GetIO().UserData);
}

void Context::set_style(Style style) {
    const bool new_sizes = style.text_styles != style_.text_styles;
    style_ = std::move(style);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    apply_visuals(style_.visuals, ImGui::GetStyle());
    ImGui::SetCurrentContext(previous);
    if (new_sizes) {
        fonts_dirty_ = true;
        request_repaint();
    }
}

void Context::set_visuals(const Visuals& visuals) {
    Style s = style_;
    s.visuals = visuals;
    set_style(std::move(s));
}

void Context::set_fonts(FontDefinitions definitions) {
    if (definitions == font_definitions_) {
        return;
    }
    font_definitions_ = std::move(definitions);
    fonts_dirty_ = true;
    request_repaint();
}

FontId Context::text_style_font(TextStyle style) const {
    const auto it = style_.text_styles.find(style);
    if (it != style_.text_styles.end()) {
        return it->second;
    }
    const auto body = style_.text_styles.find(TextStyle::Body);
    return body != style_.text_styles.end() ? body->second : DEFAULT_TEXT_FONT;
}

ImFont* Context::font(FontId id, float* scale) const {
    const FontSet::Baked* baked = fonts_.find(id);
    if (!baked) {
        baked = fonts_.find(FontId{id.size, FontFamily::Proportional});
    }
    if (!baked) {
        *scale = 1.0f;
        return nullptr;
    }
    *scale = baked->id.size > 0.0f ? id.size / baked->id.size : 1.0f;
    return baked->font;
}

void Context::set_pixels_per_point(float ppp) {
    if (!(ppp > 0.0f) || !std::isfinite(ppp) || ppp == pixels_per_point_) {
        return;
    }
    pixels_per_point_ = ppp;
    request_repaint();
}

std::function<void()> Context::repaint_fn() const {
    return [signal = repaint_] { signal->request(); };
}

std::vector<FontId> Context::needed_fonts() const {
    std::vector<FontId> sizes{DEFAULT_TEXT_FONT};
    for (const auto& [style, id] : style_.text_styles) {
        sizes.push_back(id);
    }
    return sizes;
}

void Context::bake_fonts() {
    ImGuiIO& io = ImGui::GetIO();
    const std::vector<FontId> sizes = needed_fonts();
    auto built =
        build_fonts(*io.Fonts, font_definitions_, sizes, pixels_per_point_, extra_characters_);
    if (!built) {
        log.error("{}; using the default font", built.error().message);
        FontDefinitions fallback;
        fallback.font_data["ImGuiDefault"] = FontData::imgui_default();
        built = build_fonts(*io.Fonts, fallback, sizes, pixels_per_point_, extra_characters_);
    }
    ++font_builds_;
    last_font_build_ = time_;
    characters_waiting_ = false;
    fonts_ = built ? std::move(*built) : FontSet{};
    float scale = 1.0f;
    io.FontDefault = font(text_style_font(TextStyle::Body), &scale);
    io.FontGlobalScale = 1.0f / pixels_per_point_;
    baked_pixels_per_point_ = pixels_per_point_;
    baked_sizes_ = sizes;
    fonts_dirty_ = false;
    if (fonts_rebuilt_) {
        fonts_rebuilt_();
    }
}

void Context::begin_frame(ImVec2 display_size, double delta_seconds) {
    ImGui::SetCurrentContext(imgui_);
    frame_strings_.clear();
    // ImGui wants a positive time step; a frame after a long idle stretch
    // reports the whole stretch, as the time since the last frame.
    const double step = std::max(delta_seconds, 1e-4);
    time_ += step;
    if (repaint_at_ && *repaint_at_ <= time_ + CLOCK_SLACK) {
        repaint_at_.reset();
    }
    const bool characters_due =
        characters_waiting_ &&
        (!last_font_build_ || time_ - *last_font_build_ >= FONT_BUILD_INTERVAL - CLOCK_SLACK);
    if (fonts_dirty_ || baked_pixels_per_point_ != pixels_per_point_ ||
        baked_sizes_ != needed_fonts() || characters_due) {
        bake_fonts();
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(std::max(display_size.x, 0.0f), std::max(display_size.y, 0.0f));
    io.DeltaTime = static_cast<float>(step);
    const std::size_t queued = input_queue_.size();
    if (input_queue_.apply(io, frame_input_)) {
        request_repaint();
    }
    if (input_queue_.size() != queued) {
        settle_frames_ = std::max(settle_frames_, FRAMES_AFTER_INPUT + 1);
        unsettled_run_ = 0;
    }
    ImGui::NewFrame();
}

ImDrawData* Context::end_frame() {
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    take_missing_glyphs(*data);
    note_settling(*data);
    note_held_item(*data);
    return data;
}

void Context::take_missing_glyphs(const ImDrawData& data) {
    std::size_t added = 0;
    for (const MissingGlyph& missing : fonts_.missing_glyphs(data)) {
        std::set<char32_t>& chars = extra_characters_[missing.font];
        // A character that stays without a glyph after the build (one the
        // builder could not draw after all) is in the set already: no new build.
        if (chars.contains(missing.character)) {
            continue;
        }
        // Text in a script brings more of it: the whole block comes along, so
        // that the next characters of that script cost no build of their own.
        for (const char32_t c : fonts_.block_of(missing.font, missing.character)) {
            added += chars.insert(c).second ? 1 : 0;
        }
        added += chars.insert(missing.character).second ? 1 : 0;
    }
    if (added > 0) {
        log.debug("Adding {} characters to the font atlas", added);
        characters_waiting_ = true;
    }
    if (characters_waiting_) {
        // At most one build a second: the next frame when the last build is
        // that old, else a frame when it will be (stand-ins until then).
        const double due = last_font_build_ ? *last_font_build_ + FONT_BUILD_INTERVAL : time_;
        if (due <= time_ + CLOCK_SLACK) {
            request_repaint();
        } else {
            request_repaint_after(due - time_);
        }
    }
}

void Context::note_settling(const ImDrawData& data) {
    // This frame is drawn: it pays one of the frames owed.
    settle_frames_ = std::max(0, settle_frames_ - 1);
    const ImGuiContext& g = *imgui_;
    const std::uint64_t state = settle_state(g, data);
    if (state != last_state_) {
        if (unsettled_run_ < MAX_SETTLE_FRAMES) {
            ++unsettled_run_;
            settle_frames_ = std::max(settle_frames_, 1);
        }
    } else {
        unsettled_run_ = 0;
    }
    last_state_ = state;
}

void Context::note_held_item(const ImDrawData& data) {
    const ImGuiContext& g = *imgui_;
    const int button = holding_button(g);
    if (button < 0) {
        held_content_.reset();
        return;
    }
    const float held = g.IO.MouseDownDuration[button];
    // At a repeat moment a button in repeat mode acts; what it changes can
    // show only in the next frame (drawn before the button).
    if (held > 0.0f && ImGui::IsMouseClicked(button, true)) {
        settle_frames_ = std::max(settle_frames_, 1);
    }
    // Holding alone draws nothing new: frames come while the hold changes
    // what is drawn, one at each repeat moment, and stop at the first
    // repeat moment that changes nothing.
    const std::uint64_t content = drawn_content(data);
    if (held_content_ != content) {
        held_content_ = content;
        request_repaint_after(until_next_repeat(g.IO, held));
    }
}

void Context::request_repaint_after(double seconds) {
    const double at = time_ + std::max(seconds, 0.0);
    if (!repaint_at_ || at < *repaint_at_) {
        repaint_at_ = at;
    }
}

std::optional<double> Context::repaint_due() const {
    if (!repaint_at_) {
        return std::nullopt;
    }
    return *repaint_at_ - time_;
}

bool Context::take_frame_wanted(double since_last_frame) {
    const bool repaint = repaint_->take();
    const bool due = repaint_at_ && since_last_frame >= *repaint_at_ - time_ - CLOCK_SLACK;
    return repaint || due || settle_frames_ > 0 || !input_queue_.empty();
}

const char* Context::keep_for_frame(std::string text) {
    frame_strings_.push_back(std::move(text));
    return frame_strings_.back().c_str();
}

} // namespace merovan::gui
