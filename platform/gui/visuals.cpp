/*
 * Converts between ImGui's style and the Visuals struct. One table, MAPPINGS, ties ImGui colour
 * indices to Visuals fields: from_imgui reads each field from its primary row's colour in a style
 * filled by one of ImGui's StyleColors functions, and apply_visuals writes every row back after
 * copying base_colors, so ImGui colours that no row names keep their values. Where two ImGui
 * colours share a field only one row is primary, so applying gives both the same colour.
 * operator== compares every field with exact float equality.
 */
#include "platform/gui/visuals.h"

#include <cmath>

namespace merovan::gui {

// The masks keep the low 24 bits: 0x336699 gives 51, 102 and 153, each then divided by 255, with
// alpha 255.
Color rgb_hex(std::uint32_t rgb) {
    return rgba8(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                 static_cast<int>(rgb & 0xFF), 255);
}

// No clamping: an int outside 0..255 gives a channel outside 0..1.
Color rgba8(int r, int g, int b, int a) {
    return Color(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                 static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f);
}

namespace {

// The sRGB transfer curve, from an encoded channel in 0..1 to linear light.
float linear_from_srgb(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The inverse curve, from linear light back to an encoded sRGB channel.
float srgb_from_linear(float l) {
    return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

// Clamps to 0..1 and rounds to the nearest byte; 0.5 gives 127.5, which std::lround rounds away
// from zero to 128.
std::uint8_t to_byte(float v) {
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

} // namespace

// Premultiplication and scaling happen in one step: each channel goes to linear light, is
// multiplied by the scaled alpha a = c.w × f, and goes back to sRGB. For opaque white and f = 0.5,
// a is 0.5, each colour channel becomes 0.5 linear, about 0.735 in sRGB, so 188, and alpha is 128.
std::array<std::uint8_t, 4> linear_multiplied_premultiplied(Color c, float f) {
    const float a = c.w * f;
    const auto channel = [&](float srgb) {
        return to_byte(srgb_from_linear(linear_from_srgb(srgb) * a));
    };
    return {channel(c.x), channel(c.y), channel(c.z), to_byte(a)};
}

Color linear_multiplied(Color c, float f) {
    // Premultiplied in linear space the product is (lin(c) * a * f, a * f);
    // dividing the alpha back out leaves c's own colour with alpha a * f.
    return Color(c.x, c.y, c.z, c.w * f);
}

// Plain float comparison, so a NaN channel matches nothing, not even itself.
bool same_color(const Color& a, const Color& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

namespace {

using Field = Color& (*)(Visuals&);

// Which field drives which ImGui colour. A field is read back from its
// primary colour when a built-in ImGui style is expressed as Visuals.
struct Mapping {
    // The ImGui colour index this row writes.
    ImGuiCol col;
    // Gives a reference into a Visuals, so the same row serves both reading and writing.
    Field field;
    // Whether from_imgui reads the field from this colour; a row that is not primary is only
    // written by apply_visuals.
    bool primary;
};

// Each field that appears here has exactly one primary row; the rows that are not primary
// (HeaderHovered, HeaderActive, TextSelectedBg) share a field with a primary row and so take its
// colour when applied. Text maps to the noninteractive foreground, but apply_visuals writes Text
// again afterwards from text_color().
const Mapping MAPPINGS[] = {
    {ImGuiCol_Text, [](Visuals& v) -> Color& { return v.widgets.noninteractive.fg_stroke.color; },
     true},
    {ImGuiCol_PopupBg, [](Visuals& v) -> Color& { return v.widgets.noninteractive.bg_fill; }, true},
    {ImGuiCol_TitleBg, [](Visuals& v) -> Color& { return v.widgets.noninteractive.weak_bg_fill; },
     true},
    {ImGuiCol_Separator,
     [](Visuals& v) -> Color& { return v.widgets.noninteractive.bg_stroke.color; }, true},
    {ImGuiCol_ScrollbarGrab, [](Visuals& v) -> Color& { return v.widgets.inactive.bg_fill; }, true},
    {ImGuiCol_Button, [](Visuals& v) -> Color& { return v.widgets.inactive.weak_bg_fill; }, true},
    {ImGuiCol_SliderGrab, [](Visuals& v) -> Color& { return v.widgets.inactive.bg_stroke.color; },
     true},
    {ImGuiCol_CheckMark, [](Visuals& v) -> Color& { return v.widgets.inactive.fg_stroke.color; },
     true},
    {ImGuiCol_FrameBgHovered, [](Visuals& v) -> Color& { return v.widgets.hovered.bg_fill; }, true},
    {ImGuiCol_ButtonHovered, [](Visuals& v) -> Color& { return v.widgets.hovered.weak_bg_fill; },
     true},
    {ImGuiCol_HeaderHovered, [](Visuals& v) -> Color& { return v.widgets.hovered.weak_bg_fill; },
     false},
    {ImGuiCol_SeparatorHovered,
     [](Visuals& v) -> Color& { return v.widgets.hovered.bg_stroke.color; }, true},
    {ImGuiCol_FrameBgActive, [](Visuals& v) -> Color& { return v.widgets.active.bg_fill; }, true},
    {ImGuiCol_ButtonActive, [](Visuals& v) -> Color& { return v.widgets.active.weak_bg_fill; },
     true},
    {ImGuiCol_HeaderActive, [](Visuals& v) -> Color& { return v.widgets.active.weak_bg_fill; },
     false},
    {ImGuiCol_SeparatorActive,
     [](Visuals& v) -> Color& { return v.widgets.active.bg_stroke.color; }, true},
    {ImGuiCol_SliderGrabActive,
     [](Visuals& v) -> Color& { return v.widgets.active.fg_stroke.color; }, true},
    {ImGuiCol_TableHeaderBg, [](Visuals& v) -> Color& { return v.widgets.open.bg_fill; }, true},
    {ImGuiCol_TitleBgActive, [](Visuals& v) -> Color& { return v.widgets.open.weak_bg_fill; },
     true},
    {ImGuiCol_Header, [](Visuals& v) -> Color& { return v.selection.bg_fill; }, true},
    {ImGuiCol_TextSelectedBg, [](Visuals& v) -> Color& { return v.selection.bg_fill; }, false},
    {ImGuiCol_NavHighlight, [](Visuals& v) -> Color& { return v.selection.stroke.color; }, true},
    {ImGuiCol_WindowBg, [](Visuals& v) -> Color& { return v.window_fill; }, true},
    {ImGuiCol_Border, [](Visuals& v) -> Color& { return v.window_stroke.color; }, true},
    {ImGuiCol_MenuBarBg, [](Visuals& v) -> Color& { return v.panel_fill; }, true},
    {ImGuiCol_FrameBg, [](Visuals& v) -> Color& { return v.extreme_bg_color; }, true},
    {ImGuiCol_TableRowBgAlt, [](Visuals& v) -> Color& { return v.faint_bg_color; }, true},
};

// The built-in look of ImGui expressed as Visuals; `colors` is filled by
// one of ImGui's StyleColors functions.
Visuals from_imgui(void (*style_colors)(ImGuiStyle*), bool dark) {
    // StyleColors below overwrites only the colours, leaving these default sizes for the size
    // fields read further down.
    ImGuiStyle style; // ImGui's default sizes
    style_colors(&style);
    Visuals v;
    v.dark_mode = dark;
    // Every ImGui colour goes into base_colors first, mapped ones included; apply_visuals writes
    // base_colors before the mapped fields, so for a mapped colour the field wins.
    for (int i = 0; i < ImGuiCol_COUNT; ++i) {
        v.base_colors[static_cast<std::size_t>(i)] = style.Colors[i];
    }
    for (const Mapping& m : MAPPINGS) {
        if (m.primary) {
            m.field(v) = style.Colors[m.col];
        }
    }
    // Roles ImGui has no colour for.
    const Color text = style.Colors[ImGuiCol_Text];
    v.widgets.hovered.fg_stroke.color = text;
    v.widgets.open.fg_stroke.color = text;
    v.widgets.open.bg_stroke.color = style.Colors[ImGuiCol_Border];
    v.selection.stroke.width = 1.0f;
    v.hyperlink_color = style.Colors[ImGuiCol_ButtonHovered];
    v.code_bg_color = style.Colors[ImGuiCol_TableHeaderBg];
    v.warn_fg_color = dark ? Color(1.0f, 0.56f, 0.0f, 1.0f) : Color(0.74f, 0.36f, 0.0f, 1.0f);
    v.error_fg_color = dark ? Color(1.0f, 0.31f, 0.31f, 1.0f) : Color(0.80f, 0.10f, 0.10f, 1.0f);
    v.window_shadow.color = style.Colors[ImGuiCol_BorderShadow];
    v.popup_shadow.color = style.Colors[ImGuiCol_BorderShadow];

    // Sizes: ImGui's defaults.
    v.window_rounding = style.WindowRounding;
    v.window_stroke.width = style.WindowBorderSize;
    v.menu_rounding = style.PopupRounding;
    // Every widget state gets the frame's rounding and border size, but apply_visuals reads only
    // the inactive state back, so the other states' values reach ImGui only through code that
    // reads them directly.
    for (WidgetVisuals* w : {&v.widgets.noninteractive, &v.widgets.inactive, &v.widgets.hovered,
                             &v.widgets.active, &v.widgets.open}) {
        w->rounding = style.FrameRounding;
        w->bg_stroke.width = style.FrameBorderSize;
        w->fg_stroke.width = 1.0f;
    }
    // Set after the loop so that it overrides the frame border size copied in there.
    v.widgets.noninteractive.bg_stroke.width = 1.0f; // separators
    return v;
}

bool same_stroke(const Stroke& a, const Stroke& b) {
    return a.width == b.width && same_color(a.color, b.color);
}

bool same_shadow(const Shadow& a, const Shadow& b) {
    return a.offset.x == b.offset.x && a.offset.y == b.offset.y && a.blur == b.blur &&
           a.spread == b.spread && same_color(a.color, b.color);
}

bool same_widget(const WidgetVisuals& a, const WidgetVisuals& b) {
    return same_color(a.bg_fill, b.bg_fill) && same_color(a.weak_bg_fill, b.weak_bg_fill) &&
           same_stroke(a.bg_stroke, b.bg_stroke) && same_stroke(a.fg_stroke, b.fg_stroke) &&
           a.rounding == b.rounding && a.expansion == b.expansion;
}

} // namespace

Visuals Visuals::dark() {
    return from_imgui(ImGui::StyleColorsDark, true);
}

Visuals Visuals::light() {
    return from_imgui(ImGui::StyleColorsLight, false);
}

// The override when one is set; otherwise the noninteractive foreground colour, which the Text row
// maps.
Color Visuals::text_color() const {
    return override_text_color.value_or(widgets.noninteractive.fg_stroke.color);
}

// Returns false at the first base colour that differs, before any field is compared.
bool operator==(const Visuals& a, const Visuals& b) {
    // Two empty optionals are equal; an empty and a set one are not; two set ones compare their
    // colours exactly.
    const auto same_opt = [](const std::optional<Color>& x, const std::optional<Color>& y) {
        return x.has_value() == y.has_value() && (!x || same_color(*x, *y));
    };
    for (std::size_t i = 0; i < a.base_colors.size(); ++i) {
        if (!same_color(a.base_colors[i], b.base_colors[i])) {
            return false;
        }
    }
    return a.dark_mode == b.dark_mode && same_opt(a.override_text_color, b.override_text_color) &&
           same_widget(a.widgets.noninteractive, b.widgets.noninteractive) &&
           same_widget(a.widgets.inactive, b.widgets.inactive) &&
           same_widget(a.widgets.hovered, b.widgets.hovered) &&
           same_widget(a.widgets.active, b.widgets.active) &&
           same_widget(a.widgets.open, b.widgets.open) &&
           same_color(a.selection.bg_fill, b.selection.bg_fill) &&
           same_stroke(a.selection.stroke, b.selection.stroke) &&
           same_color(a.hyperlink_color, b.hyperlink_color) &&
           same_color(a.faint_bg_color, b.faint_bg_color) &&
           same_color(a.extreme_bg_color, b.extreme_bg_color) &&
           same_color(a.code_bg_color, b.code_bg_color) &&
           same_color(a.warn_fg_color, b.warn_fg_color) &&
           same_color(a.error_fg_color, b.error_fg_color) &&
           a.window_rounding == b.window_rounding &&
           same_shadow(a.window_shadow, b.window_shadow) &&
           same_color(a.window_fill, b.window_fill) &&
           same_stroke(a.window_stroke, b.window_stroke) && a.menu_rounding == b.menu_rounding &&
           same_color(a.panel_fill, b.panel_fill) && same_shadow(a.popup_shadow, b.popup_shadow);
}

void apply_visuals(const Visuals& visuals, ImGuiStyle& style) {
    // The copy exists only because the table's accessors need a mutable Visuals; the caller's
    // visuals are left untouched.
    Visuals v = visuals; // the field accessors take a mutable reference
    // The order sets who wins: base colours first, then every table row over them, then Text last,
    // so an override text colour beats the mapped noninteractive foreground.
    for (int i = 0; i < ImGuiCol_COUNT; ++i) {
        style.Colors[i] = v.base_colors[static_cast<std::size_t>(i)];
    }
    for (const Mapping& m : MAPPINGS) {
        style.Colors[m.col] = m.field(v);
    }
    style.Colors[ImGuiCol_Text] = v.text_color();
    style.WindowRounding = v.window_rounding;
    style.WindowBorderSize = v.window_stroke.width;
    style.PopupRounding = v.menu_rounding;
    // ImGui has one frame rounding and border size, taken from the inactive state alone.
    style.FrameRounding = v.widgets.inactive.rounding;
    style.FrameBorderSize = v.widgets.inactive.bg_stroke.width;
}

} // namespace merovan::gui
