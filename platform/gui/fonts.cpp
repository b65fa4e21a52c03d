#include "platform/gui/fonts.h"

#include "platform/gui/text.h"
#include "platform/logging/log.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace merovan::gui {

namespace {

const logging::Logger log{"merovan::gui"};

// Text: Latin, Greek, Cyrillic, punctuation, currency, letter-like symbols
// and the replacement character.
const ImWchar kTextRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F,
    0x20A0, 0x20CF, 0x2100, 0x214F, 0xFFFD, 0xFFFD, 0,
};
// Symbols: arrows, technical, box drawing, shapes, miscellaneous symbols,
// dingbats, supplemental arrows and the miscellaneous symbols and arrows.
const ImWchar kSymbolRanges[] = {
    0x2190, 0x21FF, 0x2300, 0x23FF, 0x2500, 0x257F, 0x25A0, 0x25FF, 0x2600,
    0x26FF, 0x2700, 0x27BF, 0x2900, 0x297F, 0x2B00, 0x2BFF, 0,
};
// Both, for fonts that serve text and symbols.
const ImWchar kAllRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100,
    0x214F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2500, 0x257F, 0x25A0, 0x25FF, 0x2600, 0x26FF,
    0x2700, 0x27BF, 0x2900, 0x297F, 0x2B00, 0x2BFF, 0xFFFD, 0xFFFD, 0,
};

constexpr const char* kSymbolFontName = "Symbola";

bool is_symbol_font(const std::string& name) {
    return name == kSymbolFontName;
}

// One FreeType library for the glyphs we rasterise ourselves.
class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&lib_) != 0) {
            lib_ = nullptr;
        }
    }
    ~FreeType() {
        if (lib_) {
            FT_Done_FreeType(lib_);
        }
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
    FT_Library get() const { return lib_; }

private:
    FT_Library lib_ = nullptr;
};

class Face {
public:
    Face(FT_Library lib, std::span<const unsigned char> bytes) {
        if (lib && FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                                      &face_) != 0) {
            face_ = nullptr;
        }
    }
    ~Face() {
        if (face_) {
            FT_Done_Face(face_);
        }
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face get() const { return face_; }

private:
    FT_Face face_ = nullptr;
};

struct AstralBitmap {
    int rect_id = -1;
    ImFont* font = nullptr;
    ImWchar code = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

int ft_ceil(FT_Pos v) {
    return static_cast<int>((v + 63) >> 6);
}

// Rasterises `cp` from the first face that has it, sized as ImGui's
// FreeType builder sizes its fonts (the real height of the face equals the
// truncated pixel size), and reserves its rectangle in the atlas.
std::optional<AstralBitmap> rasterise(const std::vector<FT_Face>& faces, char32_t cp, float pixels,
                                      ImFontAtlas& atlas, ImFont* font, ImWchar code) {
    for (FT_Face face : faces) {
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0) {
            continue;
        }
        FT_Size_RequestRec req{};
        req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        req.height = static_cast<FT_Long>(static_cast<std::uint32_t>(pixels) * 64);
        if (FT_Request_Size(face, &req) != 0 ||
            FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return std::nullopt;
        }
        const FT_Bitmap& bm = face->glyph->bitmap;
        AstralBitmap out;
        out.font = font;
        out.code = code;
        out.width = static_cast<int>(bm.width);
        out.height = static_cast<int>(bm.rows);
        if (out.width <= 0 || out.height <= 0) {
            return std::nullopt;
        }
        out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
        for (int y = 0; y < out.height; ++y) {
            std::memcpy(&out.pixels[static_cast<std::size_t>(y * out.width)],
                        bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch,
                        static_cast<std::size_t>(out.width));
        }
        // The glyph's top is placed with the font's ascent once the atlas
        // knows it (after the build); here it is relative to the baseline.
        out.rect_id = atlas.AddCustomRectFontGlyph(
            font, code, out.width, out.height, static_cast<float>(ft_ceil(face->glyph->advance.x)),
            ImVec2(static_cast<float>(face->glyph->bitmap_left),
                   -static_cast<float>(face->glyph->bitmap_top)));
        return out;
    }
    return std::nullopt;
}

} // namespace

std::map<TextStyle, FontId> default_text_styles() {
    return {
        {TextStyle::Small, FontId{9.0f, FontFamily::Proportional}},
        {TextStyle::Body, FontId{12.5f, FontFamily::Proportional}},
        {TextStyle::Monospace, FontId{12.0f, FontFamily::Monospace}},
        {TextStyle::Button, FontId{12.5f, FontFamily::Proportional}},
        {TextStyle::Heading, FontId{18.0f, FontFamily::Proportional}},
    };
}

FontData FontData::from_static(std::span<const unsigned char> bytes) {
    FontData d;
    d.bytes = bytes;
    return d;
}

FontData FontData::from_bytes(std::vector<unsigned char> bytes) {
    FontData d;
    d.owned = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
    d.bytes = std::span<const unsigned char>(*d.owned);
    return d;
}

FontData FontData::imgui_default() {
    FontData d;
    d.builtin = true;
    return d;
}

Result<FontData> FontData::from_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return fail("cannot open font file " + path.string());
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return fail("cannot read font file " + path.string());
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return fail("cannot read font file " + path.string());
    }
    return from_bytes(std::move(bytes));
}

namespace {

// The installed symbol font, read once per process.
const std::optional<FontData>& symbol_font() {
    static const std::optional<FontData> font = []() -> std::optional<FontData> {
        const auto path = find_symbol_font();
        if (!path) {
            return std::nullopt;
        }
        auto data = FontData::from_file(*path);
        if (!data) {
            log.debug("Symbol font not used: {}", data.error().message);
            return std::nullopt;
        }
        return std::move(*data);
    }();
    return font;
}

} // namespace

FontDefinitions FontDefinitions::defaults() {
    FontDefinitions defs;
    defs.font_data["ImGuiDefault"] = FontData::imgui_default();
    std::vector<std::string> family{"ImGuiDefault"};
    if (const auto& symbols = symbol_font()) {
        defs.font_data[kSymbolFontName] = *symbols;
        family.push_back(kSymbolFontName);
    }
    defs.families[FontFamily::Proportional] = family;
    defs.families[FontFamily::Monospace] = family;
    return defs;
}

std::optional<std::filesystem::path> find_symbol_font() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path known = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
    if (fs::is_regular_file(known, ec)) {
        return known;
    }
    std::vector<fs::path> roots;
    if (const char* home = std::getenv("HOME"); home && *home) {
        roots.emplace_back(fs::path(home) / ".local/share/fonts");
        roots.emplace_back(fs::path(home) / ".fonts");
    }
    std::string dirs = "/usr/local/share:/usr/share";
    if (const char* xdg = std::getenv("XDG_DATA_DIRS"); xdg && *xdg) {
        dirs = xdg;
    }
    std::stringstream ss(dirs);
    for (std::string dir; std::getline(ss, dir, ':');) {
        if (!dir.empty() && fs::path(dir).is_absolute()) {
            roots.emplace_back(fs::path(dir) / "fonts");
        }
    }
    for (const fs::path& root : roots) {
        if (!fs::is_directory(root, ec)) {
            continue;
        }
        const auto options = fs::directory_options::skip_permission_denied;
        for (auto it = fs::recursive_directory_iterator(root, options, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string ext = it->path().extension().string();
            if (name.rfind("Symbola", 0) == 0 && (ext == ".ttf" || ext == ".otf") &&
                it->is_regular_file(ec)) {
                return it->path();
            }
        }
    }
    return std::nullopt;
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
        if (d < best_d || (d == best_d && b.id.size > best->id.size)) {
            best = &b;
        }
    }
    return best;
}

Result<FontSet> build_fonts(ImFontAtlas& atlas, const FontDefinitions& definitions,
                            const std::vector<FontId>& sizes, float pixels_per_point) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = 0;

    FreeType freetype;
    std::map<std::string, std::unique_ptr<Face>> faces;
    for (const auto& [name, data] : definitions.font_data) {
        if (!data.builtin && !data.bytes.empty()) {
            auto face = std::make_unique<Face>(freetype.get(), data.bytes);
            if (face->get()) {
                faces.emplace(name, std::move(face));
            } else {
                log.error("Font '{}' cannot be read and is left out", name);
            }
        }
    }

    FontSet set;
    std::vector<AstralBitmap> astral;
    const std::set<FontId> unique(sizes.begin(), sizes.end());
    for (const FontId& id : unique) {
        const auto family = definitions.families.find(id.family);
        const float pixels = std::max(1.0f, id.size * pixels_per_point);
        ImFont* dst = nullptr;
        std::vector<FT_Face> family_faces;
        if (family != definitions.families.end()) {
            for (const std::string& name : family->second) {
                const auto data = definitions.font_data.find(name);
                if (data == definitions.font_data.end() ||
                    (!data->second.builtin && !faces.contains(name))) {
                    continue;
                }
                ImFontConfig cfg;
                cfg.MergeMode = dst != nullptr;
                cfg.FontDataOwnedByAtlas = false;
                cfg.SizePixels = pixels;
                std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %.1fpt", name.c_str(),
                              static_cast<double>(id.size));
                ImFont* f = nullptr;
                if (data->second.builtin) {
                    cfg.GlyphRanges = atlas.GetGlyphRangesDefault();
                    f = atlas.AddFontDefault(&cfg);
                } else {
                    cfg.GlyphRanges = is_symbol_font(name) ? kSymbolRanges
                                      : dst == nullptr     ? kAllRanges
                                                           : kTextRanges;
                    f = atlas.AddFontFromMemoryTTF(
                        const_cast<unsigned char*>(data->second.bytes.data()),
                        static_cast<int>(data->second.bytes.size()), pixels, &cfg);
                    family_faces.push_back(faces.at(name)->get());
                }
                if (!dst) {
                    dst = f;
                }
            }
        }
        if (!dst) {
            // A family without a usable font still gets ImGui's default.
            ImFontConfig cfg;
            cfg.SizePixels = pixels;
            dst = atlas.AddFontDefault(&cfg);
        }
        for (std::size_t i = 0; i < astral_glyphs().size(); ++i) {
            auto bitmap = rasterise(family_faces, astral_glyphs()[i], pixels, atlas, dst,
                                    static_cast<ImWchar>(kAstralBase + static_cast<char32_t>(i)));
            if (bitmap) {
                astral.push_back(std::move(*bitmap));
            }
        }
        set.add(FontSet::Baked{id, dst});
    }

    if (!atlas.Build()) {
        atlas.Clear();
        return fail("Failed to build the font atlas");
    }
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    for (const AstralBitmap& b : astral) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(b.rect_id);
        if (!rect || !rect->IsPacked()) {
            continue;
        }
        for (int y = 0; y < b.height; ++y) {
            std::memcpy(pixels + static_cast<std::ptrdiff_t>(rect->Y + y) * width + rect->X,
                        &b.pixels[static_cast<std::size_t>(y * b.width)],
                        static_cast<std::size_t>(b.width));
        }
        // Place the glyph with the font's ascent, as the builder places its own.
        auto* glyph = const_cast<ImFontGlyph*>(b.font->FindGlyphNoFallback(b.code));
        if (glyph) {
            const float ascent = std::round(b.font->Ascent);
            glyph->Y0 += ascent;
            glyph->Y1 += ascent;
        }
    }
    return set;
}

} // namespace merovan::gui
