// The font atlas holds the base set and the icons from the start and takes
// in the characters met in drawn text, each with the rest of its block: the
// frame that meets them asks for a repaint, and the first frame at least a
// second after the last build builds the atlas once and draws them with real
// glyphs (stand-ins until then). Drawn with the program's fonts (Arimo and
// Roboto Mono in front of the defaults).
#include "assets/assets.h"
#include "platform/base/utf8.h"
#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/text.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::gui {
namespace {

constexpr FontId BODY{12.5f, FontFamily::Proportional};
constexpr FontId MONO{12.0f, FontFamily::Monospace};
constexpr FontId HEADING{18.0f, FontFamily::Proportional};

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

// A headless frame with the program's fonts, first atlas built a second
// ago, so that characters met now are built at the next frame.
class FontAtlas : public ::testing::Test {
protected:
    FontAtlas() {
        h.ctx().set_fonts(program_fonts());
        h.frame({});
        h.set_time_step(Context::FONT_BUILD_INTERVAL);
        h.frame({});
        h.set_time_step(1.0 / 60.0);
        h.take_repaint_request();
    }

    // One frame that draws each text in its font, in a window as large as
    // the display.
    void draw(const std::vector<std::pair<std::string, FontId>>& texts) {
        h.frame([&] { show(texts); });
    }
    // What draw() draws, for frames that the test does not start itself.
    void show(const std::vector<std::pair<std::string, FontId>>& texts) {
        test::draw_filling_display("w", [&] {
            for (const auto& [text, font] : texts) {
                FontScope scope(font);
                ImGui::TextUnformatted(text.c_str());
            }
        });
    }

    int builds() const { return ctx().font_builds(); }
    const Context& ctx() const { return const_cast<FontAtlas*>(this)->h.ctx(); }

    test::HeadlessFrame h{{600, 400}};
};

TEST_F(FontAtlas, HoldsTheBaseSetAndTheIconsFromTheStart) {
    for (FontId font : {BODY, MONO, HEADING}) {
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
        {"שלום", BODY},       {"Việt Nam", BODY},     {"Cafe\u0301", BODY},
        {"Việt Nam 2", MONO}, {"Cafe\u0301 2", MONO},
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
    draw({{text, MONO}});
    EXPECT_TRUE(h.take_repaint_request());
    draw({{text, MONO}});
    draw({{text, MONO}});
    EXPECT_EQ(builds(), before + 1);
    EXPECT_FALSE(h.take_repaint_request());
    for (char32_t c : line) {
        EXPECT_NE(ctx().glyph(MONO, c), nullptr) << code(c);
    }
    // With the rest of their blocks, here the full pages U+0100 to U+04FF.
    const std::set<char32_t>& extra = ctx().extra_characters().at(MONO);
    EXPECT_GT(extra.size(), 200u);
    for (char32_t c : extra) {
        EXPECT_TRUE(c >= 0x0100 && c <= 0x04FF) << code(c);
    }
}

// A character brings the rest of its block: whole pages of what the fonts
// have (the characters with a stand-in), one page alone when it is full,
// neighbouring pages of few characters together (at most 256 characters).
TEST_F(FontAtlas, ACharacterBringsTheRestOfItsBlock) {
    float scale = 1.0f;
    const ImFont* before = h.ctx().font(BODY, &scale);
    std::map<char32_t, std::set<char32_t>> stand_ins; // by page
    for (char32_t c = 0x100; c < 0xFFFE; ++c) {
        const ImFontGlyph* g = before->FindGlyphNoFallback(static_cast<ImWchar>(c));
        if (g != nullptr && ctx().glyph(BODY, c) == nullptr) {
            stand_ins[c >> 8].insert(c);
        }
    }
    ASSERT_LT(stand_ins[0x05].size(), 200u); // Hebrew: a page the fonts have part of
    draw({{"ש", BODY}});
    draw({{"ש", BODY}});
    const std::set<char32_t>& taken = ctx().extra_characters().at(BODY);
    std::set<char32_t> pages;
    for (char32_t c : taken) {
        pages.insert(c >> 8);
    }
    ASSERT_TRUE(pages.contains(0x05));
    EXPECT_GT(pages.size(), 1u);
    EXPECT_LE(taken.size(), 256u);
    std::size_t expected = 0;
    for (char32_t page = *pages.begin(); page <= *pages.rbegin(); ++page) {
        expected += stand_ins[page].size();
        for (char32_t c : stand_ins[page]) {
            EXPECT_TRUE(taken.contains(c)) << code(c);
            EXPECT_NE(ctx().glyph(BODY, c), nullptr) << code(c);
        }
    }
    EXPECT_EQ(taken.size(), expected);
    // The full pages around it are blocks of their own: Cyrillic and
    // Vietnamese still have stand-ins.
    EXPECT_EQ(stand_ins[0x04].size(), 256u);
    EXPECT_EQ(ctx().glyph(BODY, U'Ж'), nullptr);
    EXPECT_EQ(ctx().glyph(BODY, U'ệ'), nullptr);
    // Further Hebrew costs nothing.
    h.take_repaint_request();
    const int built = builds();
    draw({{"שלום עולם", BODY}});
    EXPECT_FALSE(h.take_repaint_request());
    draw({{"שלום עולם", BODY}});
    EXPECT_EQ(builds(), built);
    EXPECT_NE(h.find_text("שלום עולם"), nullptr) << h.all_text();
}

// Characters met less than a second after a build keep their stand-ins
// until a second has passed; a frame is asked for then, which builds the
// atlas and draws them without further input.
TEST_F(FontAtlas, CharactersMetWithinASecondOfABuildWaitForTheNextOne) {
    draw({{"Жук", BODY}});
    draw({{"Жук", BODY}});
    h.take_repaint_request();
    const int built = builds();
    const double built_at = h.ctx().frame_time();
    const std::vector<std::pair<std::string, FontId>> texts = {{"Жук", BODY}, {"αβγ", BODY}};
    draw(texts);
    EXPECT_FALSE(h.take_repaint_request());
    ASSERT_TRUE(h.ctx().repaint_due());
    EXPECT_NEAR(h.ctx().frame_time() + *h.ctx().repaint_due(),
                built_at + Context::FONT_BUILD_INTERVAL, 1e-6);
    h.frames(30, [&] { show(texts); });
    EXPECT_EQ(builds(), built);
    EXPECT_EQ(ctx().glyph(BODY, U'α'), nullptr);
    EXPECT_EQ(h.find_text("αβγ"), nullptr);

    double rebuilt_at = 0.0;
    const auto end = h.run_loop([&] {
        if (builds() > built && rebuilt_at == 0.0) {
            rebuilt_at = h.ctx().frame_time();
        }
        show(texts);
        return false;
    });
    EXPECT_TRUE(end.idle);
    EXPECT_LE(end.frames, 3);
    EXPECT_EQ(builds(), built + 1);
    EXPECT_GE(rebuilt_at, built_at + Context::FONT_BUILD_INTERVAL - 1e-6);
    EXPECT_LT(rebuilt_at, built_at + Context::FONT_BUILD_INTERVAL + 0.1);
    EXPECT_NE(h.find_text("αβγ"), nullptr) << h.all_text();
}

// A stream whose every line brings 20 characters not seen before, a line
// each 350 ms for 10 s: the atlas is built at most once a second and, with
// whole blocks, once per block the stream enters; once it settles every
// character drawn has its glyph.
TEST_F(FontAtlas, AStreamOfNewCharactersBuildsAtMostOnceASecond) {
    // Characters the monospace family draws that the atlas lacks: those
    // with a stand-in.
    float scale = 1.0f;
    const ImFont* mono_font = h.ctx().font(MONO, &scale);
    std::u32string repertoire;
    const auto add = [&](char32_t first, char32_t last) {
        for (char32_t c = first; c <= last; ++c) {
            if (ctx().glyph(MONO, c) == nullptr &&
                mono_font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) {
                repertoire.push_back(c);
            }
        }
    };
    add(0x0410, 0x044F); // Cyrillic
    add(0x03B1, 0x03C9); // Greek
    add(0x1EA0, 0x1EF9); // Vietnamese
    add(0x0100, 0x017F); // Latin Extended-A
    std::vector<std::string> lines;
    std::size_t next = 0;
    const auto show_lines = [&] {
        test::draw_filling_display("log", [&] {
            FontScope mono(MONO);
            for (const std::string& line : lines) {
                ImGui::TextUnformatted(line.c_str());
            }
        });
    };
    h.set_display_size(ImVec2(800, 2000));
    const int before = builds();
    std::vector<double> built_at;
    double next_line = h.ctx().frame_time();
    while (h.ctx().frame_time() < 10.0) {
        if (h.ctx().frame_time() >= next_line) {
            lines.push_back(encode(repertoire.substr(next % repertoire.size(), 20)));
            next += 20;
            next_line += 0.35;
        }
        const int b = builds();
        h.frame(show_lines);
        if (builds() != b) {
            built_at.push_back(h.ctx().frame_time());
        }
    }
    ASSERT_GE(next, repertoire.size()); // every character came in a line
    EXPECT_LE(builds() - before, 4) << "one build per block";
    for (std::size_t i = 1; i < built_at.size(); ++i) {
        EXPECT_GE(built_at[i] - built_at[i - 1], Context::FONT_BUILD_INTERVAL - 1e-6);
    }
    h.run_loop([&] {
        show_lines();
        return false;
    });
    for (char32_t c : repertoire) {
        EXPECT_NE(ctx().glyph(MONO, c), nullptr) << code(c);
    }
}

// A message wider than its window, scrolled into view bit by bit: each step
// shows characters not drawn before, but their block came with the first.
TEST_F(FontAtlas, AClippedMessageCostsOneBuild) {
    std::string message;
    for (int i = 0; i < 6; ++i) {
        message += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    }
    float scroll = 0.0f;
    const auto draw_message = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("clipped", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_HorizontalScrollbar);
        ImGui::TextUnformatted(message.c_str());
        ImGui::SetScrollX(scroll);
        ImGui::End();
    };
    const int before = builds();
    for (int step = 0; step < 12; ++step) {
        scroll = static_cast<float>(step) * 150.0f;
        h.frames(20, draw_message);
    }
    h.run_loop([&] {
        draw_message();
        return false;
    });
    EXPECT_EQ(builds(), before + 1);
    for (char32_t c : decode(message)) {
        EXPECT_NE(ctx().glyph(BODY, c), nullptr) << code(c);
    }
}

// A character none of the fonts has stays the fallback and builds nothing.
TEST_F(FontAtlas, ACharacterNoFontHasBuildsNothing) {
    const int before = builds();
    for (int i = 0; i < 3; ++i) {
        draw({{"\uAC00\uAC01 Hangul", BODY}});
        EXPECT_FALSE(h.take_repaint_request());
    }
    EXPECT_EQ(builds(), before);
    EXPECT_EQ(ctx().glyph(BODY, U'\uAC00'), nullptr);
}

// Only the font that drew a character takes it in.
TEST_F(FontAtlas, OnlyTheFontThatDrewACharacterTakesItIn) {
    draw({{"Жук", BODY}});
    draw({{"Жук", BODY}});
    EXPECT_NE(ctx().glyph(BODY, U'Ж'), nullptr);
    EXPECT_EQ(ctx().glyph(HEADING, U'Ж'), nullptr);
    EXPECT_EQ(ctx().glyph(MONO, U'Ж'), nullptr);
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
    EXPECT_NE(ctx().glyph(BODY, U'ש'), nullptr);
    EXPECT_NE(h.find_text("שלום"), nullptr) << h.all_text();
}

// A new scale builds the atlas at the new size with what was met before.
TEST_F(FontAtlas, AScaleChangeKeepsTheCharactersMetBefore) {
    draw({{"Жук ệ", BODY}});
    draw({{"Жук ệ", BODY}});
    const int before = builds();
    h.ctx().set_pixels_per_point(3.0f);
    EXPECT_TRUE(h.take_repaint_request());
    draw({{"Жук ệ", BODY}});
    EXPECT_EQ(builds(), before + 1);
    EXPECT_FALSE(h.take_repaint_request());
    float scale = 1.0f;
    EXPECT_FLOAT_EQ(h.ctx().font(BODY, &scale)->FontSize, 37.5f);
    EXPECT_NE(ctx().glyph(BODY, U'Ж'), nullptr);
    EXPECT_NE(ctx().glyph(BODY, U'ệ'), nullptr);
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
    const ImFontGlyph* cabinet = ctx().glyph(BODY, U'\U0001F5C4');
    ASSERT_NE(cabinet, nullptr);
    EXPECT_GE(cabinet->Y1 - cabinet->Y0, 8.0f);
}

} // namespace
} // namespace merovan::gui
