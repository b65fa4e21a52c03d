#pragma once
// Colour themes. Dark and Light install the GUI's built-in dark and light
// looks; Latte, Frappe, Macchiato and Mocha recolour the current look from
// one flavour of a pastel palette (26 colours each) and keep everything else
// of it: sizes, roundings, shadows and its dark-or-light flag.
//
//   apply_theme(ctx, config.theme);   // at start and on every "Theme" pick

#include "config/config.h"
#include "platform/gui/visuals.h"

#include <array>
#include <cstdint>

namespace merovan {

namespace gui {
class Context;
}

// The 26 colours of a flavour as 0xRRGGBB, slot 1 first.
using Palette = std::array<std::uint32_t, 26>;

// The palette of a flavour theme (Latte, Frappe, Macchiato, Mocha); null for
// Dark and Light.
const Palette* theme_palette(Theme theme);

// The selection fill factor of a flavour: 0.4 for the light Latte, 0.2 else.
float selection_fill_factor(Theme flavour);

// The palette step: `current` with the palette's colours in their places.
gui::Visuals palette_visuals(const gui::Visuals& current, const Palette& palette,
                             float selection_factor);

// Replaces the GUI context's look with the theme's; drawing from now on uses it.
void apply_theme(gui::Context& ctx, Theme theme);

} // namespace merovan
