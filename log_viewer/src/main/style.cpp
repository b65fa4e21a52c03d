/*
 * Holds the four flavour palettes as 26-entry tables and builds a theme's look. Dark and Light
 * install the built-in visuals directly. For a flavour, apply_theme fetches the table with
 * theme_palette and the factor with selection_fill_factor, then passes the context's current
 * visuals through palette_visuals, so only the colours it assigns change.
 */
#include "main/style.h"

#include "platform/gui/context.h"

namespace merovan {

namespace {

constexpr Palette LATTE = {
    0xDC8A78, 0xDD7878, 0xEA76CB, 0x8839EF, 0xD20F39, 0xE64553, 0xFE640B, 0xDF8E1D, 0x40A02B,
    0x179299, 0x04A5E5, 0x209FB5, 0x1E66F5, 0x7287FD, 0x4C4F69, 0x5C5F77, 0x6C6F85, 0x7C7F93,
    0x8C8FA1, 0x9CA0B0, 0xACB0BE, 0xBCC0CC, 0xCCD0DA, 0xEFF1F5, 0xE6E9EF, 0xDCE0E8,
};
constexpr Palette FRAPPE = {
    0xF2D5CF, 0xEEBEBE, 0xF4B8E4, 0xCA9EE6, 0xE78284, 0xEA999C, 0xEF9F76, 0xE5C890, 0xA6D189,
    0x81C8BE, 0x99D1DB, 0x85C1DC, 0x8CAAEE, 0xBABBF1, 0xC6D0F5, 0xB5BFE2, 0xA5ADCE, 0x949CBB,
    0x838BA7, 0x737994, 0x626880, 0x51576D, 0x414559, 0x303446, 0x292C3C, 0x232634,
};
constexpr Palette MACCHIATO = {
    0xF4DBD6, 0xF0C6C6, 0xF5BDE6, 0xC6A0F6, 0xED8796, 0xEE99A0, 0xF5A97F, 0xEED49F, 0xA6DA95,
    0x8BD5CA, 0x91D7E3, 0x7DC4E4, 0x8AADF4, 0xB7BDF8, 0xCAD3F5, 0xB8C0E0, 0xA5ADCB, 0x939AB7,
    0x8087A2, 0x6E738D, 0x5B6078, 0x494D64, 0x363A4F, 0x24273A, 0x1E2030, 0x181926,
};
constexpr Palette MOCHA = {
    0xF5E0DC, 0xF2CDCD, 0xF5C2E7, 0xCBA6F7, 0xF38BA8, 0xEBA0AC, 0xFAB387, 0xF9E2AF, 0xA6E3A1,
    0x94E2D5, 0x89DCEB, 0x74C7EC, 0x89B4FA, 0xB4BEFE, 0xCDD6F4, 0xBAC2DE, 0xA6ADC8, 0x9399B2,
    0x7F849C, 0x6C7086, 0x585B70, 0x45475A, 0x313244, 0x1E1E2E, 0x181825, 0x11111B,
};

} // namespace

// Dark and Light fall out of the switch to null; apply_theme never asks for them, so its
// dereference only ever sees one of the four tables.
const Palette* theme_palette(Theme theme) {
    switch (theme) {
    case Theme::Latte:
        return &LATTE;
    case Theme::Frappe:
        return &FRAPPE;
    case Theme::Macchiato:
        return &MACCHIATO;
    case Theme::Mocha:
        return &MOCHA;
    case Theme::Dark:
    case Theme::Light:
        break;
    }
    return nullptr;
}

// Latte gets the larger factor, 0.4, for the selection fill; every other theme gets 0.2, including
// Dark and Light, which apply_theme does not pass through palette_visuals.
float selection_fill_factor(Theme flavour) {
    return flavour == Theme::Latte ? 0.4f : 0.2f;
}

gui::Visuals palette_visuals(const gui::Visuals& current, const Palette& palette,
                             float selection_factor) {
    // Slot numbers as the palette counts them, from 1.
    const auto slot = [&](std::size_t n) { return gui::rgb_hex(palette.at(n - 1)); };
    gui::Visuals v = current;
    v.override_text_color = slot(15);
    v.hyperlink_color = slot(1);
    v.warn_fg_color = slot(7);
    v.error_fg_color = slot(6);
    v.faint_bg_color = slot(23);
    v.extreme_bg_color = slot(26);
    v.code_bg_color = slot(25);
    v.window_fill = slot(24);
    v.panel_fill = slot(24);
    v.window_stroke.color = slot(19);
    v.window_shadow.color = slot(24);
    v.popup_shadow.color = slot(24);

    // Every widget state shares the same strokes (slot 19 behind, 15 in front) and differs only in
    // its fill: hovered 21, active 22, inactive and open 23, noninteractive 24, the window colour.
    const auto widget = [&](gui::WidgetVisuals& w, std::size_t fill) {
        w.bg_stroke.color = slot(19);
        w.fg_stroke.color = slot(15);
        w.bg_fill = slot(fill);
        w.weak_bg_fill = slot(fill);
    };
    widget(v.widgets.noninteractive, 24);
    widget(v.widgets.inactive, 23);
    widget(v.widgets.hovered, 21);
    widget(v.widgets.active, 22);
    widget(v.widgets.open, 23);

    v.selection.stroke.color = slot(19);
    // Only the fill is scaled by the flavour's factor; the selection stroke stays the plain border
    // colour.
    v.selection.bg_fill = gui::linear_multiplied(slot(13), selection_factor);
    return v;
}

void apply_theme(gui::Context& ctx, Theme theme) {
    switch (theme) {
    case Theme::Dark:
        ctx.set_visuals(gui::Visuals::dark());
        return;
    case Theme::Light:
        ctx.set_visuals(gui::Visuals::light());
        return;
    case Theme::Latte:
    case Theme::Frappe:
    case Theme::Macchiato:
    case Theme::Mocha:
        ctx.set_visuals(
            palette_visuals(ctx.visuals(), *theme_palette(theme), selection_fill_factor(theme)));
        return;
    }
}

} // namespace merovan
