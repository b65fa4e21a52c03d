// Log lines in other scripts, drawn by the real log table with the program's
// fonts: a Hebrew word, a Vietnamese letter with two marks (U+1EC7, dot below
// and circumflex) and a combining acute after a letter show with real glyphs
// once the atlas build after the one that first drew them falls due (at
// most one a second), with no input between.
#include "components/log_data_table.h"
#include "main/app_creator.h"
#include "tests/support/fed_store.h"

#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

namespace merovan {
namespace {

constexpr char MESSAGE[] = "שלום Việt Cafe\u0301 done";

TEST(LogLineGlyphs, OtherScriptsHaveRealGlyphsOnceDrawn) {
    gui::test::HeadlessFrame h{ImVec2(1200, 400)};
    h.ctx().set_fonts(app_font_definitions());
    test::FedStore fed;
    fed.add_lines({std::string("2024-03-05T10:00:00.000000000Z ") + MESSAGE});
    LogDataTable table;
    const auto draw = [&] {
        gui::test::draw_filling_display("host", [&] {
            const auto lines = fed.store->read();
            table.show(LogRows{lines}, nullptr);
        });
    };
    const gui::FontId mono = h.ctx().text_style_font(gui::TextStyle::Monospace);
    h.frame(draw);
    for (char32_t c : {U'ש', U'ệ', U'\u0301'}) {
        EXPECT_EQ(h.ctx().glyph(mono, c), nullptr);
    }
    // The table asks for frames while its columns settle, and the atlas
    // asks for one when its next build falls due; keep drawing as the frame
    // loop would, without input, until nothing wants a frame.
    const int builds = h.ctx().font_builds();
    const auto end = h.run_loop([&] {
        draw();
        return false;
    });
    EXPECT_TRUE(end.idle);
    EXPECT_LE(end.frames, 10);
    EXPECT_EQ(h.ctx().font_builds(), builds + 1);
    for (char32_t c : {U'ש', U'ệ', U'\u0301'}) {
        const ImFontGlyph* glyph = h.ctx().glyph(mono, c);
        ASSERT_NE(glyph, nullptr) << static_cast<unsigned>(c);
        EXPECT_TRUE(glyph->Visible);
        EXPECT_GT(glyph->X1, glyph->X0);
    }
    EXPECT_NE(h.find_text_containing("שלום Việt Cafe\u0301"), nullptr) << h.all_text();
}

} // namespace
} // namespace merovan
