// The font atlas holds the base set and the icons from the start and takes
// in the characters met in drawn text: the frame that meets them asks for a
// repaint, the next one builds the atlas once and draws them with real
// glyphs. Drawn with the program's fonts (Arimo and Roboto Mono in front of
// the defaults).
#include "assets/assets.h"
#include "platform/base/utf8.h"
#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/text.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::gui {
namespace {

constexpr FontId kBody{12.5f, FontFamily::Proportional};
constexpr FontId kMono{12.0f, FontFamily::Monospace};
constexpr FontId kHeading{18.0f, FontFamily::Proportional};

FontDefinitions program_fonts() {
    FontDefinitions fonts = FontDefinitions::defaults();
    fonts.font_data["RegularFont"] = FontData::from_static(assets::arimo_regular());
    fonts.font_data["MonoFont"] = FontData::from_static(assets::roboto_mono_regular());
    auto& proportional = fonts.families[FontFamily::Proportional];
    proportional.insert(proportional.begin(), "RegularFont");
    auto& mono = fonts.families[FontFamily::Monospace];
    mono.insert(mono.begin(), "MonoFont");
    return fonts;
}

std::u32string decode(std::string_view utf8) {
    std::u32string out;
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, end);
        out.push_back(c);
    }
    return out;
}

// "U+05E9" for failure messages.
std::string code(char32_t c) {
    char buf[16] = {};
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

std::string encode(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        append_utf8(out, c);
    }
    return out;
}

// A headless frame with the program's fonts, first atlas built.
class FontAtlas : public ::testing::Test {
protected:
    FontAtlas() {
        h.ctx().set_fonts(program_fonts());
        h.frame({});
        h.take_repaint_request();
    }

    // One frame that draws each text in its font, in a window as large as
    // the display.
    void draw(const std::vector<std::pair<std::string, FontId>>& texts) {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(h.display_size());
            ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
            for (const auto& [text, font] : texts) {
                FontScope scope(font);
                ImGui::TextUnformatted(text.c_str());
            }
            ImGui::End();
        });
    }

    int builds() const { return ctx().font_builds(); }
    const Context& ctx() const { return const_cast<FontAtlas*>(this)->h.ctx(); }

    test::HeadlessFrame h{{600, 400}};
};

TEST_F(FontAtlas, HoldsTheBaseSetAndTheIconsFromTheStart) {
    for (FontId font : {kBody, kMono, kHeading}) {
        for (char32_t c : decode("Az09 é×ÿ…\uFFFD")) {
            EXPECT_NE(ctx().glyph(font, c), nullptr) << font.size << " " << code(c);
        }
        if (find_symbol_font()) {
            for (char32_t c : icon_characters()) {
                EXPECT_NE(ctx().glyph(font, c), nullptr) << font.size << " " << code(c);
            }
        }
        // Characters the fonts can draw but nobody has drawn yet have only
        // their stand-in.
        float scale = 1.0f;
        const ImFont* im = h.ctx().font(font, &scale);
        for (char32_t c : decode("\u0416\u1EC7\u0301")) {
            EXPECT_EQ(ctx().glyph(font, c), nullptr) << font.size << " " << code(c);
            EXPECT_NE(im->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
        }
    }
}

// A Hebrew letter, a Vietnamese letter with two marks (U+1EC7, dot below and
// circumflex) and a combining acute after a letter, in the body and the
// monospace font: drawn once, they have real glyphs from the next frame on.
TEST_F(FontAtlas, CharactersDrawnOnceHaveRealGlyphsFromTheNextFrame) {
    const std::vector<std::pair<std::string, FontId>> texts = {
        {"שלום", kBody},       {"Việt Nam", kBody},     {"Cafe\u0301", kBody},
        {"Việt Nam 2", kMono}, {"Cafe\u0301 2", kMono},
    };
    const int before = builds();
    draw(texts);
    // Drawn without their glyphs: not (yet) text, but a repaint is due.
    EXPECT_EQ(h.find_text("שלום"), nullptr);
    EXPECT_TRUE(h.take_repaint_request());
    EXPECT_EQ(builds(), before);

    draw(texts);
    EXPECT_EQ(builds(), before + 1);
    for (const auto& [text, font] : texts) {
        EXPECT_NE(h.find_text(text), nullptr) << text << "\n" << h.all_text();
        for (char32_t c : decode(text)) {
            const ImFontGlyph* glyph = ctx().glyph(font, c);
            ASSERT_NE(glyph, nullptr) << text << " " << code(c);
            if (c != U' ') {
                EXPECT_TRUE(glyph->Visible) << text << " " << code(c);
                EXPECT_GT(glyph->X1, glyph->X0) << text << " " << code(c);
            }
        }
    }
    // Settled: no further build, no repaint.
    EXPECT_FALSE(h.take_repaint_request());
    draw(texts);
    EXPECT_EQ(builds(), before + 1);
    EXPECT_FALSE(h.take_repaint_request());
}

TEST_F(FontAtlas, ALineWithTwoHundredNewCharactersCostsOneBuild) {
    std::u32string line;
    for (char32_t c = 0x0100; line.size() < 120; ++c) { // Latin Extended-A and B
        line.push_back(c);
    }
    for (char32_t c = 0x0410; c < 0x0450; ++c) { // Cyrillic capitals and small letters
        line.push_back(c);
    }
    for (char32_t c = 0x03B1; line.size() < 200; ++c) { // Greek small letters
        line.push_back(c);
    }
    ASSERT_EQ(line.size(), 200u);
    const std::string text = encode(line);
    h.set_display_size(ImVec2(2000, 400)); // the whole line in view
    const int before = builds();
    draw({{text, kMono}});
    EXPECT_TRUE(h.take_repaint_request());
    draw({{text, kMono}});
    draw({{text, kMono}});
    EXPECT_EQ(builds(), before + 1);
    EXPECT_FALSE(h.take_repaint_request());
    for (char32_t c : line) {
        EXPECT_NE(ctx().glyph(kMono, c), nullptr) << code(c);
    }
    EXPECT_EQ(ctx().extra_characters().at(kMono).size(), 200u);
}

// A character none of the fonts has stays the fallback and builds nothing.
TEST_F(FontAtlas, ACharacterNoFontHasBuildsNothing) {
    const int before = builds();
    for (int i = 0; i < 3; ++i) {
        draw({{"\uAC00\uAC01 Hangul", kBody}});
        EXPECT_FALSE(h.take_repaint_request());
    }
    EXPECT_EQ(builds(), before);
    EXPECT_EQ(ctx().glyph(kBody, U'\uAC00'), nullptr);
}

// Only the font that drew a character takes it in.
TEST_F(FontAtlas, OnlyTheFontThatDrewACharacterTakesItIn) {
    draw({{"Жук", kBody}});
    draw({{"Жук", kBody}});
    EXPECT_NE(ctx().glyph(kBody, U'Ж'), nullptr);
    EXPECT_EQ(ctx().glyph(kHeading, U'Ж'), nullptr);
    EXPECT_EQ(ctx().glyph(kMono, U'Ж'), nullptr);
}

// Text scrolled out of view is not met; once scrolled into view it is.
TEST_F(FontAtlas, TextOutOfViewIsNotMet) {
    bool to_end = false;
    const auto draw_list = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 100));
        ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
        for (int i = 0; i < 100; ++i) {
            ImGui::TextUnformatted(i == 97 ? "Ωμέγα" : "line");
        }
        if (to_end) {
            ImGui::SetScrollY(ImGui::GetScrollMaxY());
        }
        ImGui::End();
    };
    const int before = builds();
    h.frames(3, draw_list);
    EXPECT_EQ(builds(), before);
    EXPECT_FALSE(h.take_repaint_request());

    to_end = true;
    h.frames(5, draw_list);
    EXPECT_EQ(builds(), before + 1);
    EXPECT_NE(h.find_text("Ωμέγα"), nullptr) << h.all_text();
}

// Typed text is drawn text too.
TEST_F(FontAtlas, TypedCharactersGetTheirGlyphs) {
    std::string field(64, '\0');
    const auto draw_field = [&] {
        ImGui::SetNextWindowSize(ImVec2(300, 100));
        ImGui::Begin("f");
        if (ImGui::IsWindowAppearing()) {
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("##f", field.data(), field.size());
        ImGui::End();
    };
    h.frames(2, draw_field);
    h.type("שלום");
    h.settle(draw_field);
    h.frames(2, draw_field);
    EXPECT_STREQ(field.c_str(), "שלום");
    EXPECT_NE(ctx().glyph(kBody, U'ש'), nullptr);
    EXPECT_NE(h.find_text("שלום"), nullptr) << h.all_text();
}

// A new scale builds the atlas at the new size with what was met before.
TEST_F(FontAtlas, AScaleChangeKeepsTheCharactersMetBefore) {
    draw({{"Жук ệ", kBody}});
    draw({{"Жук ệ", kBody}});
    const int before = builds();
    h.ctx().set_pixels_per_point(3.0f);
    EXPECT_TRUE(h.take_repaint_request());
    draw({{"Жук ệ", kBody}});
    EXPECT_EQ(builds(), before + 1);
    EXPECT_FALSE(h.take_repaint_request());
    float scale = 1.0f;
    EXPECT_FLOAT_EQ(h.ctx().font(kBody, &scale)->FontSize, 37.5f);
    EXPECT_NE(ctx().glyph(kBody, U'Ж'), nullptr);
    EXPECT_NE(ctx().glyph(kBody, U'ệ'), nullptr);
    EXPECT_NE(h.find_text("Жук ệ"), nullptr) << h.all_text();
}

// Every icon is at least as high as a capital H of its font, and stays
// inside the line, at every text style and at two scales.
TEST_F(FontAtlas, IconsAreAtLeastAsHighAsACapital) {
    if (!find_symbol_font()) {
        GTEST_SKIP() << "fonts-symbola is not installed";
    }
    for (float scale : {1.0f, 2.0f}) {
        h.ctx().set_pixels_per_point(scale);
        h.frame({});
        for (const auto& [style, font] : default_text_styles()) {
            const ImFontGlyph* capital = ctx().glyph(font, U'H');
            ASSERT_NE(capital, nullptr);
            float unused = 1.0f;
            const float line = h.ctx().font(font, &unused)->FontSize;
            for (char32_t icon : icon_characters()) {
                const ImFontGlyph* glyph = ctx().glyph(font, icon);
                ASSERT_NE(glyph, nullptr) << code(icon);
                EXPECT_GE(glyph->Y1 - glyph->Y0, capital->Y1 - capital->Y0)
                    << code(icon) << " at " << font.size << "pt x" << scale;
                EXPECT_GE(glyph->Y0, 0.0f) << code(icon);
                EXPECT_LE(glyph->Y1, line + 1.0f) << code(icon);
            }
        }
    }
    // The file cabinet of "Load previous logs" in particular.
    h.ctx().set_pixels_per_point(1.0f);
    h.frame({});
    const ImFontGlyph* cabinet = ctx().glyph(kBody, U'\U0001F5C4');
    ASSERT_NE(cabinet, nullptr);
    EXPECT_GE(cabinet->Y1 - cabinet->Y0, 8.0f);
}

} // namespace
} // namespace merovan::gui
