#include "platform/gui/context.h"

#include "platform/logging/log.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cassert>
#include <cmath>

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

// An item held with a mouse button (a button that repeats, a drag).
bool item_held(const ImGuiContext& g) {
    if (g.ActiveId == 0) {
        return false;
    }
    for (const bool down : g.IO.MouseDown) {
        if (down) {
            return true;
        }
    }
    return false;
}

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
    assert(ctx && "no GUI context is current");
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
    return body != style_.text_styles.end() ? body->second : kDefaultTextFont;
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
    std::vector<FontId> sizes{kDefaultTextFont};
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
    if (fonts_dirty_ || baked_pixels_per_point_ != pixels_per_point_ ||
        baked_sizes_ != needed_fonts()) {
        bake_fonts();
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(std::max(display_size.x, 0.0f), std::max(display_size.y, 0.0f));
    // ImGui wants a positive time step; a frame after a long idle stretch
    // reports the whole stretch, as the time since the last frame.
    io.DeltaTime = static_cast<float>(std::max(delta_seconds, 1e-4));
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
    return data;
}

void Context::take_missing_glyphs(const ImDrawData& data) {
    std::size_t added = 0;
    for (const MissingGlyph& missing : fonts_.missing_glyphs(data)) {
        if (extra_characters_[missing.font].insert(missing.character).second) {
            ++added;
        }
    }
    // A character that stays without a glyph after the build (one the
    // builder could not draw after all) is in the set already: no new build.
    if (added > 0) {
        log.debug("Adding {} characters to the font atlas", added);
        fonts_dirty_ = true;
        request_repaint();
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
    if (item_held(g)) {
        settle_frames_ = std::max(settle_frames_, 1);
    }
}

bool Context::take_frame_wanted() {
    const bool repaint = repaint_->take();
    return repaint || settle_frames_ > 0 || !input_queue_.empty();
}

const char* Context::keep_for_frame(std::string text) {
    frame_strings_.push_back(std::move(text));
    return frame_strings_.back().c_str();
}

} // namespace merovan::gui
