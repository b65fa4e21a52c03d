// The text styles, the base set and the lookups of a baked FontSet. The font
// files are in font_files.cpp, the atlas build in font_bake.cpp, the icons in
// icon_raster.cpp and the stand-ins in font_stand_ins.cpp.
#include "platform/gui/fonts.h"

#include "platform/gui/font_characters.h"

#include <cmath>

namespace merovan::gui {

// Small and Heading use the proportional family at other sizes, so both must be in the sizes
// handed to build_fonts to be baked exactly; find otherwise picks the nearest size.
std::map<TextStyle, FontId> default_text_styles() {
    return {
        {TextStyle::Small, FontId{9.0f, FontFamily::Proportional}},
        {TextStyle::Body, FontId{12.5f, FontFamily::Proportional}},
        {TextStyle::Monospace, FontId{12.0f, FontFamily::Monospace}},
        {TextStyle::Button, FontId{12.5f, FontFamily::Proportional}},
        {TextStyle::Heading, FontId{18.0f, FontFamily::Proportional}},
    };
}

// Leaves out the control characters below 0x20 and 0x7F–0x9F.
bool is_base_character(char32_t c) {
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) || c == ELLIPSIS ||
           c == REPLACEMENT_CHARACTER;
}

const FontSet::Baked* FontSet::find(FontId id) const {
    const Baked* best = nullptr;
    for (const Baked& b : fonts_) {
        if (b.id.family != id.family) {
            continue;
        }
        if (!best) {
            best = &b;
            continue;
        }
        const float d = std::fabs(b.id.size - id.size);
        const float best_d = std::fabs(best->id.size - id.size);
        // The first font of the family is taken unconditionally, so any size beats none. With 12
        // and 14 baked, a request for 13 is 1 away from both, and the tie goes to 14.
        if (d < best_d || (d == best_d && b.id.size > best->id.size)) {
            best = &b;
        }
    }
    return best;
}

const ImFontGlyph* FontSet::real_glyph(FontId id, char32_t c) const {
    const Baked* baked = find(id);
    // Characters above U+FFFF are held only under their private-use code. One without such a code
    // becomes 0 and gives null, as a missing font does.
    if (c > 0xFFFF) {
        c = private_use_for(c).value_or(0);
    }
    if (!baked || c == 0) {
        return nullptr;
    }
    const ImFontGlyph* glyph = baked->font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    return glyph && !is_stand_in(*glyph) ? glyph : nullptr;
}

std::vector<char32_t> FontSet::block_of(FontId font, char32_t c) const {
    std::vector<char32_t> out;
    const auto found = coverage_.find(font.family);
    // The coverage table has 0x10000 entries, so characters above U+FFFF have no block.
    if (found == coverage_.end() || !found->second || c > 0xFFFF) {
        return out;
    }
    const FamilyCoverage& coverage = *found->second;
    // Blocks are runs of pages sharing a start, so the scan goes forward from the start until that
    // changes. For U+0416 (page 4), if pages 4 and 5 start at 4 and page 6 does not, U+0400–U+05FF
    // are scanned.
    const std::uint8_t start = coverage.block_start[c >> 8];
    for (std::size_t page = start;
         page < coverage.block_start.size() && coverage.block_start[page] == start; ++page) {
        for (auto p = static_cast<char32_t>(page << 8); p < ((page + 1) << 8); ++p) {
            if (coverage.covered[p] && drawable_character(p)) {
                out.push_back(p);
            }
        }
    }
    return out;
}

} // namespace merovan::gui
