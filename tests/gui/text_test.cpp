#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/text.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::gui {
namespace {

TEST(DrawableText, MapsCharactersAboveTheBasicPlaneOntoPrivateUse) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {
             Case{"plain ⚙ ⏺ ✔ text", "plain ⚙ ⏺ ✔ text"}, // BMP passes unchanged
             Case{"💾", "\uE901"}, Case{"a📊b🗄c", "a\uE900b\uE904c"},
             Case{"🦀", "\uFFFD"},       // no glyph: the replacement character
             Case{"\xF0\x9F", "\xF0\x9F"}, // a cut-off sequence passes as it is
         }) {
        EXPECT_EQ(to_drawable(c.in), c.out) << c.in;
    }
    EXPECT_EQ(from_drawable(to_drawable("🔎 find 🔃")), "🔎 find 🔃");
    EXPECT_FALSE(has_astral("⬇ ⤴ ❌ ➕"));
    EXPECT_TRUE(has_astral("🔎"));
}

TEST(DrawableText, EveryAstralIconHasItsOwnPrivateUseCodePoint) {
    for (std::size_t i = 0; i < astral_glyphs().size(); ++i) {
        const auto pua = private_use_for(astral_glyphs()[i]);
        ASSERT_TRUE(pua.has_value());
        EXPECT_EQ(*pua, ASTRAL_BASE + i);
        EXPECT_EQ(astral_for_private_use(*pua), astral_glyphs()[i]);
    }
    EXPECT_FALSE(astral_for_private_use(0x41).has_value());
}

// Whether ImGui's 16-bit fields can hold the text as it is: no character
// above U+FFFF (lead bytes F0..F4) in it.
bool fits_a_field(std::string_view utf8) {
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xF0 && b <= 0xF4) {
            return false;
        }
    }
    return true;
}

TEST(FieldCodes, EveryTextComesBackFromItsFieldForm) {
    FieldCodes codes;
    for (const char* text : {
             "", "plain ⚙ ⏺ text",
             "🦀 crabs",                         // no glyph: a code of its own
             "🦀🐙🦀",                       // one code per character
             "a📊b 🔎",                              // icons
             " looks like the first icon's code", // a real private-use character
             " codes that are handed out",       //
             "",                               //
             "ð cut off",                       // not UTF-8: passes as it is
             "í  a surrogate's bytes",         //
             "À¯ overlong",                        //
         }) {
        const std::string field = codes.to_field(text);
        EXPECT_TRUE(fits_a_field(field)) << text;
        EXPECT_EQ(codes.from_field(field), text) << text;
    }
    // The icons keep the code points their glyphs are drawn under; real
    // characters in those code points get codes apart from them.
    EXPECT_EQ(codes.to_field("📊"), "");
    EXPECT_EQ(codes.to_field("📊"), to_drawable("📊"));
    EXPECT_NE(codes.to_field(""), "");
    EXPECT_EQ(codes.to_field("plain"), "plain");
    // A character keeps its code; different characters have different codes.
    EXPECT_EQ(codes.to_field(U'🦀'), codes.to_field(U'🦀'));
    EXPECT_NE(codes.to_field(U'🦀'), codes.to_field(U'🐙'));
    EXPECT_EQ(codes.from_field(codes.to_field(U'🐙')), U'🐙');
    EXPECT_EQ(codes.to_field(U'x'), U'x');
}

TEST(FieldCodes, TellWhichTextsNeedThem) {
    EXPECT_FALSE(FieldCodes::needs_codes(""));
    EXPECT_FALSE(FieldCodes::needs_codes("ascii, é, ⚙, �, "));
    EXPECT_TRUE(FieldCodes::needs_codes("🦀"));
    EXPECT_TRUE(FieldCodes::needs_codes(""));
    EXPECT_TRUE(FieldCodes::needs_codes(""));
}

TEST(FieldCodes, OnceAllCodesAreHandedOutFurtherCharactersBecomeTheReplacement) {
    FieldCodes codes;
    std::vector<char32_t> coded;
    for (char32_t c = 0x20000; c < 0x20000 + FieldCodes::CODE_COUNT; ++c) {
        coded.push_back(codes.to_field(c));
    }
    EXPECT_EQ(std::set<char32_t>(coded.begin(), coded.end()).size(), FieldCodes::CODE_COUNT);
    EXPECT_EQ(codes.to_field(U'🦀'), U'�');
    // The characters met before keep their codes.
    EXPECT_EQ(codes.to_field(char32_t{0x20000}), coded.front());
    EXPECT_EQ(codes.from_field(coded.back()), 0x20000 + FieldCodes::CODE_COUNT - 1);
    // Icons need no code of their own.
    EXPECT_EQ(codes.to_field(U'💾'), U'');
}

// A window name shows the whole title, its "#" characters too, and its id
// is the one given, whatever the title holds.
TEST(WindowName, ShowsTheWholeTitleAndTakesItsIdApart) {
    test::HeadlessFrame h({600, 400});
    for (const char* title :
         {"plain", "a##b", "x###y", "#", "ends#", "##", "####", "# # #", "💾 ##saves"}) {
        const std::string name = window_name(title, "the_id");
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(400, 100));
            ImGui::Begin(name.c_str());
            ImGui::End();
        };
        h.frames(2, draw);
        const ImGuiWindow* w = ImGui::FindWindowByName("###the_id");
        ASSERT_NE(w, nullptr) << title;
        EXPECT_EQ(w->ID, ImHashStr("###the_id")) << title;
        std::string drawn;
        for (const test::DrawnText& t : h.texts()) {
            if (w->TitleBarRect().Contains(t.center())) {
                drawn = t.text;
            }
        }
        EXPECT_EQ(drawn, title);
    }
}

// The icon characters the views use all have glyphs of their own (drawn, not
// the fallback) when the symbol font is installed.
TEST(Fonts, IconCharactersAreDrawnFromTheSymbolFont) {
    if (!find_symbol_font()) {
        GTEST_SKIP() << "fonts-symbola is not installed";
    }
    test::HeadlessFrame h({400, 300});
    h.frame({});
    float scale = 1.0f;
    const ImFont* body = h.ctx().font(h.ctx().text_style_font(TextStyle::Body), &scale);
    ASSERT_NE(body, nullptr);
    for (const char* icon :
         {"⚙", "📊", "💾", "⬇", "🔎", "🔃", "🗄", "⏺", "✔", "☰", "⛭", "⤴", "❌", "➕"}) {
        const std::string drawable = to_drawable(icon);
        unsigned int cp = 0;
        ImTextCharFromUtf8(&cp, drawable.c_str(), nullptr);
        const ImFontGlyph* glyph = body->FindGlyphNoFallback(static_cast<ImWchar>(cp));
        ASSERT_NE(glyph, nullptr) << icon;
        EXPECT_TRUE(glyph->Visible) << icon;
        EXPECT_GT(glyph->X1 - glyph->X0, 2.0f) << icon;
        // Placed like the font's own glyphs: inside the line, below its top.
        EXPECT_GE(glyph->Y0, 0.0f) << icon;
        EXPECT_LE(glyph->Y1, body->FontSize + 2.0f) << icon;
    }
}

TEST(Fonts, TextStylesHaveTheirSizes) {
    test::HeadlessFrame h({400, 300});
    h.frames(2, [] {
        ImGui::Begin("w");
        ImGui::TextUnformatted("body");
        {
            FontScope heading(TextStyle::Heading);
            ImGui::TextUnformatted("heading");
        }
        {
            FontScope mono(TextStyle::Monospace);
            ImGui::TextUnformatted("mono");
        }
        {
            FontScope rich(FontId{13.5f, FontFamily::Proportional});
            ImGui::TextUnformatted("marker");
        }
        ImGui::TextUnformatted("body again");
        ImGui::End();
    });
    ASSERT_NE(h.find_text("body"), nullptr) << h.all_text();
    EXPECT_FLOAT_EQ(h.find_text("body")->size, 12.5f);
    EXPECT_FLOAT_EQ(h.find_text("heading")->size, 18.0f);
    EXPECT_FLOAT_EQ(h.find_text("mono")->size, 12.0f);
    EXPECT_NEAR(h.find_text("marker")->size, 13.5f, 1e-3f);
    EXPECT_FLOAT_EQ(h.find_text("body again")->size, 12.5f);
}

// The fonts are baked anew at the new scale: text keeps its size in points
// and its glyphs come from a font rasterised at the new pixel size.
TEST(Fonts, AScaleChangeBakesTheFontsAnew) {
    test::HeadlessFrame h({400, 300});
    const auto draw = [] {
        ImGui::Begin("w");
        ImGui::TextUnformatted("Scaled");
        ImGui::End();
    };
    h.frames(2, draw);
    float scale = 1.0f;
    EXPECT_FLOAT_EQ(h.ctx().font(FontId{12.5f, FontFamily::Proportional}, &scale)->FontSize, 12.5f);
    h.ctx().set_pixels_per_point(2.0f);
    EXPECT_TRUE(h.take_repaint_request());
    h.frame(draw);
    EXPECT_FLOAT_EQ(h.ctx().font(FontId{12.5f, FontFamily::Proportional}, &scale)->FontSize, 25.0f);
    ASSERT_NE(h.find_text("Scaled"), nullptr) << h.all_text();
    EXPECT_FLOAT_EQ(h.find_text("Scaled")->size, 12.5f);
}

TEST(HeadlessFrame, RecordsTextWithSpacesAndIcons) {
    test::HeadlessFrame h({400, 300});
    h.frames(2, [] {
        ImGui::Begin("w");
        ImGui::TextUnformatted(tx("💾 Save  log"));
        ImGui::TextColored(ImVec4(1, 0, 0, 1), "red");
        ImGui::End();
    });
    const test::DrawnText* t = h.find_text("💾 Save  log");
    ASSERT_NE(t, nullptr) << h.all_text();
    EXPECT_GT(t->max.x, t->min.x);
    ASSERT_NE(h.find_text("red"), nullptr);
    EXPECT_EQ(h.find_text("red")->color, IM_COL32(255, 0, 0, 255));
}

TEST(HeadlessFrame, ClicksReachTheWidgetUnderThePointer) {
    test::HeadlessFrame h({400, 300});
    int clicks = 0;
    const auto draw = [&] {
        ImGui::Begin("w");
        if (ImGui::Button("Go")) {
            ++clicks;
        }
        ImGui::End();
    };
    h.frames(2, draw);
    const test::DrawnText* go = h.find_text("Go");
    ASSERT_NE(go, nullptr);
    h.click(go->center());
    h.settle(draw);
    EXPECT_EQ(clicks, 1);
    // A press and a release queued together are spread over frames: none
    // is lost, and the click is complete only once the release is taken.
    h.click(go->center());
    h.frame(draw);
    EXPECT_EQ(clicks, 1);
    EXPECT_GE(h.settle(draw), 2);
    EXPECT_EQ(clicks, 2);
}

TEST(HeadlessFrame, KeyPressesAreKeptForTheFrameAndCanBeConsumed) {
    test::HeadlessFrame h({400, 300});
    bool consumed = false;
    bool seen_after = true;
    bool arrow = false;
    h.key(Key::C, Modifiers::alt_only());
    h.key(Key::ArrowDown, Modifiers::command());
    h.settle([&] {
        consumed |= h.ctx().input().consume_key(Modifiers::alt_only(), Key::C);
        if (consumed) {
            seen_after = h.ctx().input().key_pressed(Key::C);
        }
        arrow |= h.ctx().input().key_pressed(Key::ArrowDown);
        EXPECT_FALSE(h.ctx().input().consume_key(Modifiers::command(), Key::C));
    });
    EXPECT_TRUE(consumed);
    EXPECT_FALSE(seen_after);
    EXPECT_TRUE(arrow);
}

TEST(HeadlessFrame, TypedTextReachesTheFocusedField) {
    test::HeadlessFrame h({400, 300});
    std::string field(64, '\0');
    const auto draw = [&] {
        ImGui::Begin("w");
        if (ImGui::IsWindowAppearing()) {
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("##f", field.data(), field.size());
        ImGui::End();
    };
    h.frames(2, draw);
    h.type("hi ⚙");
    h.settle(draw);
    EXPECT_STREQ(field.c_str(), "hi ⚙");
}

} // namespace
} // namespace merovan::gui
