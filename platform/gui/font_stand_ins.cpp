#include "platform/gui/font_stand_ins.h"

#include "platform/gui/font_characters.h"

#include <algorithm>
#include <cstring>

namespace merovan::gui {

namespace {

// A stand-in's texture point lies in its cell's inner 8 x 8 texels (one
// texel of margin all round, so that filtering reads only the cell's empty
// texels), on a grid of 256 x 256 points, one per character below U+10000.
constexpr float STAND_IN_CELL_INNER = 8.0f;
constexpr float STAND_IN_GRID_POINTS = 256.0f;
// At most this many glyphs in one font (ImGui indexes them with 16 bits).
constexpr int MAX_GLYPHS = 0xFFF0;

// Gives `font` a stand-in for every character its family can draw and the
// atlas lacks: invisible (it samples the empty stand-in cell), as wide as
// the fallback glyph.
void add_font_stand_ins(const FontSet& set, std::size_t k, ImFont& font,
                        const std::vector<bool>& covered) {
    float advance = font.FallbackAdvanceX;
    float x0 = 0, y0 = 0, x1 = advance, y1 = font.FontSize;
    if (const ImFontGlyph* fallback = font.FallbackGlyph) {
        x0 = fallback->X0;
        y0 = fallback->Y0;
        x1 = fallback->X1;
        y1 = fallback->Y1;
        advance = fallback->AdvanceX;
    }
    // A glyph with an empty box would not be drawn at all.
    x1 = std::max(x1, x0 + 1.0f);
    y1 = std::max(y1, y0 + 1.0f);
    for (char32_t c = 0x20; c < covered.size(); ++c) {
        if (!covered[c] || !drawable_character(c) ||
            font.FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) {
            continue;
        }
        if (font.Glyphs.Size >= MAX_GLYPHS) {
            break;
        }
        const ImVec2 uv = set.stand_in_uv(k, c);
        font.AddGlyph(nullptr, static_cast<ImWchar>(c), x0, y0, x1, y1, uv.x, uv.y, uv.x, uv.y,
                      advance);
    }
    font.BuildLookupTable();
}

} // namespace

FamilyCoverage coverage_of(const std::vector<FT_Face>& faces, bool has_builtin) {
    FamilyCoverage coverage;
    std::vector<bool>& covered = coverage.covered;
    if (has_builtin) {
        for (char32_t c = 0x20; c <= 0xFF; ++c) {
            covered[c] = true;
        }
    }
    for (FT_Face face : faces) {
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0;
             c = FT_Get_Next_Char(face, c, &index)) {
            if (c < covered.size()) {
                covered[c] = true;
            }
        }
    }
    coverage.group_blocks();
    return coverage;
}

void FamilyCoverage::group_blocks() {
    // A block of sparse pages costs one build where page by page it would
    // cost one each; 256 characters keep a block as cheap as a full page.
    constexpr std::size_t BLOCK_CHARACTERS = 256;
    std::size_t in_block = 0;
    std::uint8_t start = 0;
    for (std::size_t page = 0; page < block_start.size(); ++page) {
        std::size_t count = 0;
        for (std::size_t c = page << 8; c < ((page + 1) << 8); ++c) {
            count += covered[c] ? 1 : 0;
        }
        if (page > 0 && in_block + count > BLOCK_CHARACTERS) {
            start = static_cast<std::uint8_t>(page);
            in_block = 0;
        }
        in_block += count;
        block_start[page] = start;
    }
}

StandInAreaSize stand_in_area_size(std::size_t fonts) {
    const auto cells = static_cast<int>(fonts);
    return StandInAreaSize{std::min(cells, STAND_IN_CELLS_PER_ROW) * STAND_IN_CELL,
                           (cells + STAND_IN_CELLS_PER_ROW - 1) / STAND_IN_CELLS_PER_ROW *
                               STAND_IN_CELL};
}

void add_stand_ins(FontSet& set, ImFontAtlas& atlas, int area_rect, StandInAreaSize size,
                   unsigned char* texture, int width, int height,
                   const CoverageByFamily& coverage) {
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(area_rect);
    if (!rect || !rect->IsPacked() || set.fonts().empty()) {
        return;
    }
    for (int y = 0; y < rect->Height; ++y) {
        std::memset(texture + static_cast<std::ptrdiff_t>(rect->Y + y) * width + rect->X, 0,
                    rect->Width);
    }
    set.set_stand_in_area(FontSet::StandInArea{
        static_cast<float>(rect->X), static_cast<float>(rect->Y), static_cast<float>(size.width),
        static_cast<float>(size.height), static_cast<float>(width), static_cast<float>(height)});
    for (std::size_t k = 0; k < set.fonts().size(); ++k) {
        const FontSet::Baked& baked = set.fonts()[k];
        add_font_stand_ins(set, k, *baked.font, coverage.at(baked.id.family)->covered);
    }
}

bool FontSet::is_stand_in(const ImFontGlyph& glyph) const {
    return glyph.U0 == glyph.U1 && glyph.V0 == glyph.V1 &&
           stand_in_at(glyph.U0, glyph.V0).has_value();
}

ImVec2 FontSet::stand_in_uv(std::size_t k, char32_t c) const {
    constexpr float step = STAND_IN_CELL_INNER / STAND_IN_GRID_POINTS;
    const auto col = static_cast<float>(k % STAND_IN_CELLS_PER_ROW);
    const auto row = static_cast<float>(k / STAND_IN_CELLS_PER_ROW);
    const float x =
        stand_ins_.x + col * STAND_IN_CELL + 1.0f + (static_cast<float>(c % 256) + 0.5f) * step;
    const float y =
        stand_ins_.y + row * STAND_IN_CELL + 1.0f + (static_cast<float>(c / 256) + 0.5f) * step;
    return ImVec2(x / stand_ins_.tex_width, y / stand_ins_.tex_height);
}

std::optional<MissingGlyph> FontSet::stand_in_at(float u, float v) const {
    const float tx = u * stand_ins_.tex_width - stand_ins_.x;
    const float ty = v * stand_ins_.tex_height - stand_ins_.y;
    if (!(tx >= 0.0f && tx < stand_ins_.width && ty >= 0.0f && ty < stand_ins_.height)) {
        return std::nullopt;
    }
    const int col = static_cast<int>(tx) / STAND_IN_CELL;
    const int row = static_cast<int>(ty) / STAND_IN_CELL;
    const float fx = tx - static_cast<float>(col * STAND_IN_CELL) - 1.0f;
    const float fy = ty - static_cast<float>(row * STAND_IN_CELL) - 1.0f;
    const auto k = static_cast<std::size_t>(row * STAND_IN_CELLS_PER_ROW + col);
    if (fx < 0.0f || fx >= STAND_IN_CELL_INNER || fy < 0.0f || fy >= STAND_IN_CELL_INNER ||
        k >= fonts_.size()) {
        return std::nullopt;
    }
    constexpr float per_texel = STAND_IN_GRID_POINTS / STAND_IN_CELL_INNER;
    const auto i = static_cast<char32_t>(fx * per_texel);
    const auto j = static_cast<char32_t>(fy * per_texel);
    return MissingGlyph{fonts_[k].id, j * 256 + i};
}

std::set<MissingGlyph> FontSet::missing_glyphs(const ImDrawData& data) const {
    std::set<MissingGlyph> out;
    if (stand_ins_.width <= 0.0f) {
        return out;
    }
    // A quick test on the area's bounds first: nearly every vertex lies
    // outside it.
    const float u0 = stand_ins_.x / stand_ins_.tex_width;
    const float u1 = (stand_ins_.x + stand_ins_.width) / stand_ins_.tex_width;
    const float v0 = stand_ins_.y / stand_ins_.tex_height;
    const float v1 = (stand_ins_.y + stand_ins_.height) / stand_ins_.tex_height;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        for (const ImDrawVert& vtx : data.CmdLists[l]->VtxBuffer) {
            if (vtx.uv.x >= u0 && vtx.uv.x < u1 && vtx.uv.y >= v0 && vtx.uv.y < v1) {
                if (auto missing = stand_in_at(vtx.uv.x, vtx.uv.y)) {
                    out.insert(*missing);
                }
            }
        }
    }
    return out;
}

} // namespace merovan::gui
