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

#include "platform/base/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ImFont;
struct ImFontAtlas;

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
constexpr FontId kDefaultTextFont{14.0f, FontFamily::Proportional};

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

private:
    std::vector<Baked> fonts_;
};

// Clears the atlas and bakes every FontId of `sizes` (points) at
// `pixels_per_point`, with ImGui's FreeType builder. On success the atlas is
// built (TexPixelsAlpha8 filled) and the result names the fonts.
Result<FontSet> build_fonts(ImFontAtlas& atlas, const FontDefinitions& definitions,
                            const std::vector<FontId>& sizes, float pixels_per_point);

} // namespace merovan::gui
