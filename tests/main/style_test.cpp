/*
 * Checks that apply_theme writes either a palette flavour or a built-in light or dark look into
 * the gui context's visuals and into ImGui's global style. The slot helper maps 1-based palette
 * slots to colours. Each flavour must put every slot in its place and scale the selection fill in
 * linear space. It must also keep the sizes and dark flag of the previous look, and applying it
 * again must change nothing. Light and Dark must restore ImGui's own colours, and no theme may
 * touch spacing or text styles.
 */
#include "main/style.h"

#include "platform/gui/context.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>

namespace merovan {
namespace {

using gui::Color;
using gui::Visuals;

::testing::AssertionResult same(const Color& actual, const Color& expected) {
    // Exact matches go through gui::same_color; a failure message prints both RGBA tuples.
    if (gui::same_color(actual, expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
           << ") != (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
           << expected.w << ")";
}

// Slots are numbered from 1, hence n - 1; at throws if a slot lies beyond the palette.
Color slot(Theme flavour, std::size_t n) {
    return gui::rgb_hex(theme_palette(flavour)->at(n - 1));
}

TEST(Palette, EverySlotGoesToItsPlace) {
    for (Theme flavour : {Theme::Latte, Theme::Frappe, Theme::Macchiato, Theme::Mocha}) {
        SCOPED_TRACE(std::string(theme_name(flavour)));
        gui::Context ctx;
        // Light first gives a fixed starting look, so every colour checked below must come from
        // the flavour.
        apply_theme(ctx, Theme::Light);
        apply_theme(ctx, flavour);
        const Visuals& v = ctx.visuals();
        ASSERT_TRUE(v.override_text_color.has_value());
        EXPECT_TRUE(same(*v.override_text_color, slot(flavour, 15)));
        EXPECT_TRUE(same(v.hyperlink_color, slot(flavour, 1)));
        EXPECT_TRUE(same(v.warn_fg_color, slot(flavour, 7)));
        EXPECT_TRUE(same(v.error_fg_color, slot(flavour, 6)));
        EXPECT_TRUE(same(v.faint_bg_color, slot(flavour, 23)));
        EXPECT_TRUE(same(v.extreme_bg_color, slot(flavour, 26)));
        EXPECT_TRUE(same(v.code_bg_color, slot(flavour, 25)));
        EXPECT_TRUE(same(v.window_fill, slot(flavour, 24)));
        EXPECT_TRUE(same(v.panel_fill, slot(flavour, 24)));
        EXPECT_TRUE(same(v.window_stroke.color, slot(flavour, 19)));
        EXPECT_TRUE(same(v.window_shadow.color, slot(flavour, 24)));
        EXPECT_TRUE(same(v.popup_shadow.color, slot(flavour, 24)));
        // Each widget state paired with its fill slot; the stroke colours checked in the loop are
        // the same for every state.
        const struct {
            const gui::WidgetVisuals& w;
            std::size_t fill;
        } states[] = {{v.widgets.noninteractive, 24},
                      {v.widgets.inactive, 23},
                      {v.widgets.hovered, 21},
                      {v.widgets.active, 22},
                      {v.widgets.open, 23}};
        for (const auto& s : states) {
            EXPECT_TRUE(same(s.w.bg_stroke.color, slot(flavour, 19)));
            EXPECT_TRUE(same(s.w.fg_stroke.color, slot(flavour, 15)));
            EXPECT_TRUE(same(s.w.bg_fill, slot(flavour, s.fill)));
            EXPECT_TRUE(same(s.w.weak_bg_fill, slot(flavour, s.fill)));
        }
        EXPECT_TRUE(same(v.selection.stroke.color, slot(flavour, 19)));

        // And they reach ImGui's colours.
        const ImGuiStyle& style = ImGui::GetStyle();
        // ImGui::GetStyle is global, so it reflects whichever apply_theme ran last, here this
        // flavour.
        EXPECT_TRUE(same(style.Colors[ImGuiCol_Text], slot(flavour, 15)));
        EXPECT_TRUE(same(style.Colors[ImGuiCol_WindowBg], slot(flavour, 24)));
        EXPECT_TRUE(same(style.Colors[ImGuiCol_FrameBg], slot(flavour, 26)));
        EXPECT_TRUE(same(style.Colors[ImGuiCol_Button], slot(flavour, 23)));
        EXPECT_TRUE(same(style.Colors[ImGuiCol_ButtonHovered], slot(flavour, 21)));
        EXPECT_TRUE(same(style.Colors[ImGuiCol_ButtonActive], slot(flavour, 22)));
        EXPECT_TRUE(same(style.Colors[ImGuiCol_Border], slot(flavour, 19)));
        EXPECT_TRUE(same(style.Colors[ImGuiCol_TableRowBgAlt], slot(flavour, 23)));
        // The ImGui header colour follows the selection fill of the visuals, not a palette slot.
        EXPECT_TRUE(same(style.Colors[ImGuiCol_Header], v.selection.bg_fill));
    }
}

// Slot 13 times 0.4 (Latte) or 0.2 (the dark flavours), all four channels, in
// linear space: premultiplied bytes as the sRGB encoding of the scaled linear
// value, and in ImGui's straight-alpha form slot 13 itself with that alpha.
TEST(Palette, SelectionFillIsSlot13ScaledInLinearSpace) {
    // Standard sRGB decoding; linear_to_srgb below is its inverse.
    const auto srgb_to_linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto linear_to_srgb = [](double l) {
        return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    };
    for (Theme flavour : {Theme::Latte, Theme::Frappe, Theme::Macchiato, Theme::Mocha}) {
        SCOPED_TRACE(std::string(theme_name(flavour)));
        // Latte is scaled by 0.4 and the dark flavours by 0.2; the factor must match
        // selection_fill_factor.
        const double f = flavour == Theme::Latte ? 0.4 : 0.2;
        EXPECT_FLOAT_EQ(selection_fill_factor(flavour), static_cast<float>(f));
        gui::Context ctx;
        apply_theme(ctx, flavour);
        const Color fill = ctx.visuals().selection.bg_fill;
        const Color s13 = slot(flavour, 13);
        // ImGui's straight-alpha form: slot 13's RGB unchanged, with the factor as alpha.
        EXPECT_TRUE(same(fill, Color(s13.x, s13.y, s13.z, static_cast<float>(f))));

        // Index 12 is slot 13, read here as the raw 0xRRGGBB value.
        const std::uint32_t rgb = theme_palette(flavour)->at(12);
        const auto bytes = gui::linear_multiplied_premultiplied(s13, static_cast<float>(f));
        for (int c = 0; c < 3; ++c) {
            // c = 0 shifts by 16 (red), c = 1 by 8 (green), c = 2 by 0 (blue).
            const double channel = ((rgb >> (16 - 8 * c)) & 0xFF) / 255.0;
            const long expected = std::lround(linear_to_srgb(srgb_to_linear(channel) * f) * 255.0);
            // One byte of slack absorbs float rounding in the library's conversion.
            EXPECT_NEAR(bytes[static_cast<std::size_t>(c)], expected, 1) << "channel " << c;
        }
        // Alpha is only multiplied, with no sRGB curve: 0.2 × 255 = 51 and 0.4 × 255 = 102.
        EXPECT_EQ(bytes[3], std::lround(f * 255.0));
    }
    // The Mocha value in bytes, worked out by hand: 89B4FA at 0.2.
    EXPECT_EQ(gui::linear_multiplied_premultiplied(gui::rgb_hex(0x89B4FA), 0.2f),
              (std::array<std::uint8_t, 4>{63, 85, 121, 51}));
}

// A flavour keeps the sizes and the dark-or-light flag of the look before it.
TEST(Palette, KeepsTheSizesAndTheDarkFlagOfTheCurrentLook) {
    // Both bases are run, so the dark flag is checked kept true and kept false.
    for (Theme base : {Theme::Dark, Theme::Light}) {
        gui::Context ctx;
        apply_theme(ctx, base);
        Visuals before = ctx.visuals();
        before.window_rounding = 7.0f;
        before.widgets.hovered.expansion = 1.5f;
        before.window_shadow.blur = 12.0f;
        before.menu_rounding = 3.0f;
        ctx.set_visuals(before);
        apply_theme(ctx, Theme::Mocha);
        const Visuals& after = ctx.visuals();
        // Even with a dark flavour, the flag stays whatever the base look set.
        EXPECT_EQ(after.dark_mode, base == Theme::Dark);
        EXPECT_FLOAT_EQ(after.window_rounding, 7.0f);
        EXPECT_FLOAT_EQ(after.widgets.hovered.expansion, 1.5f);
        EXPECT_FLOAT_EQ(after.window_shadow.blur, 12.0f);
        EXPECT_FLOAT_EQ(after.menu_rounding, 3.0f);
        // The size fields reach ImGui's style: window_rounding as WindowRounding, menu_rounding as
        // PopupRounding.
        EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 7.0f);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().PopupRounding, 3.0f);
        // A flavour leaves the stored base colours as they were before it.
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            EXPECT_TRUE(same(after.base_colors[static_cast<std::size_t>(i)],
                             before.base_colors[static_cast<std::size_t>(i)]));
        }
    }
}

TEST(Palette, ApplyingAFlavourAgainChangesNothing) {
    for (Theme flavour : {Theme::Latte, Theme::Frappe, Theme::Macchiato, Theme::Mocha}) {
        gui::Context ctx;
        apply_theme(ctx, Theme::Light);
        apply_theme(ctx, flavour);
        const Visuals once = ctx.visuals();
        // A copy, because GetStyle returns the live global style that the next apply_theme
        // overwrites.
        const ImGuiStyle style_once = ImGui::GetStyle();
        apply_theme(ctx, flavour);
        EXPECT_TRUE(ctx.visuals() == once) << theme_name(flavour);
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            EXPECT_TRUE(same(ImGui::GetStyle().Colors[i], style_once.Colors[i]));
        }
    }
}

TEST(Themes, LightAfterMochaRestoresTheBuiltInLook) {
    gui::Context fresh;
    apply_theme(fresh, Theme::Light);
    // Copied before the second context is set up, since both share ImGui's one global style.
    const ImGuiStyle light = ImGui::GetStyle();

    gui::Context ctx;
    apply_theme(ctx, Theme::Mocha);
    apply_theme(ctx, Theme::Light);
    // Light must drop every flavour field, including the text colour override.
    EXPECT_TRUE(ctx.visuals() == Visuals::light());
    EXPECT_FALSE(ctx.visuals().override_text_color.has_value());
    for (int i = 0; i < ImGuiCol_COUNT; ++i) {
        EXPECT_TRUE(same(ImGui::GetStyle().Colors[i], light.Colors[i]))
            << ImGui::GetStyleColorName(i);
    }
}

// The built-in looks are ImGui's own: every colour but the two header states
// and the text selection (which follow the button states and the selection
// fill of the visuals) is exactly ImGui's.
TEST(Themes, DarkAndLightAreImGuisOwnStyles) {
    struct Case {
        Theme theme;
        void (*imgui_colors)(ImGuiStyle*);
    };
    for (const Case& c :
         {Case{Theme::Dark, ImGui::StyleColorsDark}, Case{Theme::Light, ImGui::StyleColorsLight}}) {
        // A default style filled by ImGui's own colour function serves as the reference.
        ImGuiStyle expected;
        c.imgui_colors(&expected);
        gui::Context ctx;
        // Mocha first, so Dark and Light must overwrite every flavour colour.
        apply_theme(ctx, Theme::Mocha);
        apply_theme(ctx, c.theme);
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            if (i == ImGuiCol_HeaderHovered || i == ImGuiCol_HeaderActive ||
                i == ImGuiCol_TextSelectedBg) {
                continue;
            }
            EXPECT_TRUE(same(ImGui::GetStyle().Colors[i], expected.Colors[i]))
                << theme_name(c.theme) << " " << ImGui::GetStyleColorName(i);
        }
        // Only the built-in looks set dark_mode to match the theme.
        EXPECT_EQ(ctx.visuals().dark_mode, c.theme == Theme::Dark);
    }
}

TEST(Themes, OnlyTheLookChangesNotTheTextStylesOrSpacing) {
    gui::Context ctx;
    gui::Style style = ctx.style();
    style.spacing.menu_margin = ImVec2(5, 5);
    style.text_styles.erase(gui::TextStyle::Small);
    ctx.set_style(style);
    // Set directly on ImGui's style to check that a theme leaves ImGui's spacing alone as well.
    ImGui::GetStyle().ItemSpacing = ImVec2(3, 9);
    for (Theme t : ALL_THEMES) {
        apply_theme(ctx, t);
        EXPECT_FLOAT_EQ(ctx.style().spacing.menu_margin.x, 5.0f);
        EXPECT_EQ(ctx.style().text_styles, style.text_styles);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.y, 9.0f);
    }
}

} // namespace
} // namespace merovan
