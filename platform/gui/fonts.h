#pragma once
// Fonts and text styles. A FontDefinitions names font files (or ImGui's
// built-in default font) and lists, per family, the fonts to use in order:
// the first font that has a character draws it. The named text styles
// ("Small", "Body", "Monospace", "Button", "Heading") each pick a family and
// a size in points. build_fonts() rasterises every family at every size the
// GUI needs, at the current pixels per point, with FreeType, into ImGui's
// font atlas; characters above U+FFFF (which this ImGui cannot carry) are
// rasterised by us into the atlas under private-use code points (see text.h).
// The default definitions are ImGui's default font followed by Symbola, the
// symbol font of Debian's fonts-symbola, read from the installed package when
// it is there (the icons the views use come from it).
//
// An atlas does not hold every character its fonts can draw (at a large GUI
// scale that would take a second to build): it holds the base set (ASCII,
// Latin-1, the ellipsis, the replacement character and the program's icons,
// see text.h) and the characters a Context has met in drawn text, each with
// the rest of its block of the family's coverage (FontSet::block_of), since
// text in a script brings more of that script. A block is a 256-code-point
// page of the characters the family can draw, or a run of neighbouring pages
// of which the family has few, together at most 256 characters.
// Every other character that a font's family can draw has a stand-in glyph
// in that font: invisible, as wide as the fallback, and with texture
// coordinates that name the font and the character. A frame's draw data thus
// tells which characters were drawn without their glyph
// (FontSet::missing_glyphs), and the Context builds the atlas anew with them
// (at most once a second, see context.h).
// The icons are drawn at least as high as a capital letter of the family.

#include "platform/base/result.h"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace merovan::gui {

enum class FontFamily { Proportional, Monospace };

// A family at a size in points.
struct FontId {
    float size = 12.5f;
    FontFamily family = FontFamily::Proportional;

    friend bool operator==(const FontId&, const FontId&) = default;
    friend auto operator<=>(const FontId&, const FontId&) = default;
};

enum class TextStyle { Small, Body, Monospace, Button, Heading };

// The text styles of the default style: Small 9, Body 12.5, Monospace 12
// (monospace family), Button 12.5, Heading 18.
std::map<TextStyle, FontId> default_text_styles();
// The proportional 14-point font of text drawn without a style of its own.
constexpr FontId DEFAULT_TEXT_FONT{14.0f, FontFamily::Proportional};

// The bytes of one font file: static (compiled in), owned, or ImGui's own
// default font when `builtin` is set.
struct FontData {
    std::shared_ptr<const std::vector<unsigned char>> owned;
    std::span<const unsigned char> bytes;
    bool builtin = false;

    static FontData from_static(std::span<const unsigned char> bytes);
    static FontData from_bytes(std::vector<unsigned char> bytes);
    static FontData imgui_default();
    // Reads a font file.
    static Result<FontData> from_file(const std::filesystem::path& path);

    friend bool operator==(const FontData& a, const FontData& b) {
        return a.builtin == b.builtin && a.bytes.data() == b.bytes.data() &&
               a.bytes.size() == b.bytes.size();
    }
};

struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    std::map<FontFamily, std::vector<std::string>> families;

    // ImGui's default font ("ImGuiDefault") and, when installed, "Symbola",
    // in this order in both families.
    static FontDefinitions defaults();

    friend bool operator==(const FontDefinitions&, const FontDefinitions&) = default;
};

// Where Debian's Symbola font is installed, if it is: the usual path, else a
// search of the font folders of the XDG data directories and the user's own.
std::optional<std::filesystem::path> find_symbol_font();

// The characters every atlas holds besides the icons: ASCII, Latin-1, the
// ellipsis and the replacement character.
bool is_base_character(char32_t c);

// Characters met in drawn text, per font, that the atlas is to hold as well.
using ExtraCharacters = std::map<FontId, std::set<char32_t>>;

// A character drawn with a font whose atlas lacks its glyph.
struct MissingGlyph {
    FontId font;
    char32_t character = 0;

    friend auto operator<=>(const MissingGlyph&, const MissingGlyph&) = default;
};

// Which characters below U+10000 a family's fonts can draw, and the blocks
// that a character met brings along (see the file comment).
struct FamilyCoverage {
    std::vector<bool> covered = std::vector<bool>(0x10000, false);
    // The first page of each page's block.
    std::array<std::uint8_t, 256> block_start{};

    // Groups the pages into blocks: a page joins the block before it while
    // the block's characters stay at most 256.
    void group_blocks();
};

// The fonts baked into an atlas, one per FontId.
class FontSet {
public:
    struct Baked {
        FontId id;
        ImFont* font = nullptr;
    };

    // The baked font closest to `id` (same family, the nearest size, a
    // larger one on ties), or null when nothing is baked.
    const Baked* find(FontId id) const;
    const std::vector<Baked>& fonts() const { return fonts_; }
    void add(Baked baked) { fonts_.push_back(baked); }

    // The glyph of `c` in the baked font closest to `id`, or null when that
    // font has no real glyph for it (none, or only its stand-in).
    const ImFontGlyph* real_glyph(FontId id, char32_t c) const;
    // Whether a glyph is a stand-in for a character the atlas lacks.
    bool is_stand_in(const ImFontGlyph& glyph) const;
    // The characters that the draw data drew with stand-ins, each once.
    std::set<MissingGlyph> missing_glyphs(const ImDrawData& data) const;
    // The characters of the block of `c` that the family of `font` can
    // draw, in order (empty when the family draws none of them).
    std::vector<char32_t> block_of(FontId font, char32_t c) const;
    // What a family can draw (set by build_fonts).
    void set_coverage(FontFamily family, std::shared_ptr<const FamilyCoverage> coverage) {
        coverage_[family] = std::move(coverage);
    }

    // The stand-in area of the atlas: its rectangle in texels and the size
    // of the texture (set by build_fonts).
    struct StandInArea {
        float x = 0, y = 0, width = 0, height = 0;
        float tex_width = 1, tex_height = 1;
    };
    void set_stand_in_area(StandInArea area) { stand_ins_ = area; }
    // The texture coordinates (one point) of the stand-in of `c` in the
    // k-th baked font.
    ImVec2 stand_in_uv(std::size_t k, char32_t c) const;
    // The glyph ranges handed to the atlas, kept while the atlas uses them.
    void keep_ranges(std::vector<ImWchar> ranges) { ranges_->push_back(std::move(ranges)); }

private:
    std::optional<MissingGlyph> stand_in_at(float u, float v) const;

    std::vector<Baked> fonts_;
    StandInArea stand_ins_;
    std::map<FontFamily, std::shared_ptr<const FamilyCoverage>> coverage_;
    std::shared_ptr<std::vector<std::vector<ImWchar>>> ranges_ =
        std::make_shared<std::vector<std::vector<ImWchar>>>();
};

// Clears the atlas and bakes every FontId of `sizes` (points) at
// `pixels_per_point`, with ImGui's FreeType builder: the base set, the icons
// and, per font, the `extra` characters its family can draw; every other
// character the family can draw gets a stand-in. On success the atlas is
// built (TexPixelsAlpha8 filled) and the result names the fonts.
Result<FontSet> build_fonts(ImFontAtlas& atlas, const FontDefinitions& definitions,
                            const std::vector<FontId>& sizes, float pixels_per_point,
                            const ExtraCharacters& extra = {});

} // namespace merovan::gui
