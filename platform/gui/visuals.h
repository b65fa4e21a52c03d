#pragma once
// The look of the GUI in one small struct: text colours, backgrounds, window
// and panel fills, outlines, shadows, the five widget states, the selection,
// the dark-or-light flag and the sizes and roundings that go with them.
// apply_visuals() turns it into ImGui's style colours and the matching sizes
// in one step. Visuals::dark() and Visuals::light() are ImGui's own dark and
// light styles expressed in this struct: each field is read from the ImGui
// colour it primarily drives, and `base_colors` keeps ImGui's colours that no
// field drives. Colours are ImGui's: sRGB floats with straight alpha.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>

namespace merovan::gui {

using Color = ImVec4;

// An opaque colour from 0xRRGGBB.
Color rgb_hex(std::uint32_t rgb);
// A colour from 8-bit sRGB channels with straight alpha.
Color rgba8(int r, int g, int b, int a = 255);
// The premultiplied 8-bit sRGB form of c scaled by f in linear colour space
// (all four channels, alpha included): what "c × f, linear" means as bytes.
std::array<std::uint8_t, 4> linear_multiplied_premultiplied(Color c, float f);
// The same product in ImGui's straight-alpha form: unpremultiplied in linear
// space it is c's colour with alpha a × f.
Color linear_multiplied(Color c, float f);

struct Stroke {
    float width = 1.0f;
    Color color{};
};

// The look of a widget in one state.
struct WidgetVisuals {
    Color bg_fill{};      // fill of framed widgets (text fields' hover, check boxes, grabs)
    Color weak_bg_fill{}; // fill of buttons and other light widgets
    Stroke bg_stroke;     // outline
    Stroke fg_stroke;     // foreground: text, check marks
    float rounding = 0.0f;
    float expansion = 0.0f; // growth of the widget's shape in this state
};

struct Widgets {
    WidgetVisuals noninteractive;
    WidgetVisuals inactive;
    WidgetVisuals hovered;
    WidgetVisuals active; // pressed
    WidgetVisuals open;
};

struct Selection {
    Color bg_fill{};
    Stroke stroke;
};

struct Shadow {
    ImVec2 offset{0.0f, 0.0f};
    float blur = 0.0f;
    float spread = 0.0f;
    Color color{};
};

struct Visuals {
    bool dark_mode = true;
    // When set, all text drawn without a colour of its own uses it.
    std::optional<Color> override_text_color;
    Widgets widgets;
    Selection selection;
    Color hyperlink_color{};
    Color faint_bg_color{};   // striped rows and other faint backgrounds
    Color extreme_bg_color{}; // strongest background: text fields and other sunken areas
    Color code_bg_color{};    // background of code text
    Color warn_fg_color{};
    Color error_fg_color{};
    float window_rounding = 0.0f;
    Shadow window_shadow;
    Color window_fill{};
    Stroke window_stroke;
    float menu_rounding = 0.0f;
    Color panel_fill{};
    Shadow popup_shadow;
    // ImGui's colours that no field above drives, taken from the built-in look.
    std::array<Color, ImGuiCol_COUNT> base_colors{};

    // ImGui's dark style.
    static Visuals dark();
    // ImGui's light style.
    static Visuals light();
    // The colour of text drawn without a colour of its own.
    Color text_color() const;

    friend bool operator==(const Visuals&, const Visuals&);
};

// Exact equality of two colours.
bool same_color(const Color& a, const Color& b);

// Writes the visuals into an ImGui style: every colour and the sizes that the
// visuals hold (window and popup rounding and border, frame rounding and border).
void apply_visuals(const Visuals& visuals, ImGuiStyle& style);

} // namespace merovan::gui
