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

constexpr char32_t kEllipsis = 0x2026;
constexpr char32_t kReplacement = 0xFFFD;

// The stand-in area: one cell of 10 x 10 texels per baked font, 16 cells a
// row. A stand-in's texture point lies in its cell's inner 8 x 8 texels (one
// texel of margin all round, so that filtering reads only the cell's empty
// texels), on a grid of 256 x 256 points, one per character below U+10000.
constexpr int kCell = 10;
constexpr int kCellsPerRow = 16;
constexpr float kCellInner = 8.0f;
constexpr float kGridPoints = 256.0f;
// At most this many glyphs in one font (ImGui indexes them with 16 bits).
constexpr int kMaxGlyphs = 0xFFF0;
// An icon is scaled up at most this much to reach the height of a capital.
constexpr float kMaxIconGrowth = 2.0f;

// A character that text can hold and a font can draw: no control
// character, no surrogate, not one of our private-use icon code points.
bool drawable_character(char32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(c >= 0xD800 && c < 0xE000) &&
           !astral_for_private_use(c).has_value() && c < 0xFFFE;
}

bool is_icon(char32_t c) {
    const auto icons = icon_characters();
    return std::find(icons.begin(), icons.end(), c) != icons.end();
}

// ImGui's glyph ranges (pairs of first and last, then 0) of a sorted set.
std::vector<ImWchar> ranges_of(const std::set<char32_t>& chars) {
    std::vector<ImWchar> out;
    for (auto it = chars.begin(); it != chars.end();) {
        const char32_t first = *it;
        char32_t last = first;
        for (++it; it != chars.end() && *it == last + 1; ++it) {
            last = *it;
        }
        out.push_back(static_cast<ImWchar>(first));
        out.push_back(static_cast<ImWchar>(last));
    }
    out.push_back(0);
    return out;
}

// The characters one font of the atlas holds through the builder: the base
// set and the extra characters met with it, without the icons (which we
// rasterise ourselves).
std::set<char32_t> builder_characters(const std::set<char32_t>* extra) {
    std::set<char32_t> chars{kEllipsis, kReplacement};
    for (char32_t c = 0x20; c <= 0xFF; ++c) {
        if (is_base_character(c)) {
            chars.insert(c);
        }
    }
    if (extra) {
        for (char32_t c : *extra) {
            if (drawable_character(c) && !is_icon(c)) {
                chars.insert(c);
            }
        }
    }
    return chars;
}

constexpr const char* kSymbolFontName = "Symbola";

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

// An icon we rasterise ourselves, with the rectangle reserved for it.
struct IconBitmap {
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

constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;

// Sizes the face as ImGui's FreeType builder sizes its fonts: the real
// height of the face (ascent plus descent) is `pixels`.
bool set_real_height(FT_Face face, float pixels) {
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.height = static_cast<FT_Long>(std::lround(pixels * 64.0f));
    return FT_Request_Size(face, &req) == 0;
}

bool render(FT_Face face, FT_UInt index) {
    return FT_Load_Glyph(face, index, kLoadFlags) == 0 &&
           FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
}

// A capital H of the first face that has one, at the size the builder
// gives the font: its height and the height of its top over the baseline, in
// pixels (0 and 0 without one).
struct Capital {
    int height = 0;
    int top = 0;
};

Capital capital_of(const std::vector<FT_Face>& faces, float pixels) {
    for (FT_Face face : faces) {
        const FT_UInt index = FT_Get_Char_Index(face, 'H');
        if (index != 0 && set_real_height(face, std::trunc(pixels)) && render(face, index)) {
            return Capital{static_cast<int>(face->glyph->bitmap.rows), face->glyph->bitmap_top};
        }
    }
    return {};
}

// Rasterises `cp` from the first face that has it and reserves its rectangle
// in the atlas. An icon lower than a capital at the font's size is drawn
// larger (up to kMaxIconGrowth), as high as the capital and where it stands.
std::optional<IconBitmap> rasterise(const std::vector<FT_Face>& faces, char32_t cp, float pixels,
                                    Capital capital, ImFontAtlas& atlas, ImFont* font,
                                    ImWchar code) {
    for (FT_Face face : faces) {
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0) {
            continue;
        }
        const float natural = std::trunc(pixels);
        const float largest = natural * kMaxIconGrowth;
        float size = natural;
        if (!set_real_height(face, size) || !render(face, index)) {
            return std::nullopt;
        }
        // Hinting rounds, so the size that gives the capital's height is
        // found in a few proportional steps; the best is the lowest one that
        // reaches that height (else the highest).
        auto rows = static_cast<int>(face->glyph->bitmap.rows);
        if (rows > 0 && rows < capital.height) {
            float best = size;
            int best_rows = rows;
            for (int attempt = 0; attempt < 3 && rows != capital.height; ++attempt) {
                const float next =
                    std::clamp(size * static_cast<float>(capital.height) / static_cast<float>(rows),
                               natural, largest);
                if (next == size || !set_real_height(face, next) || !render(face, index)) {
                    break;
                }
                size = next;
                rows = static_cast<int>(face->glyph->bitmap.rows);
                const bool reaches = rows >= capital.height;
                const bool best_reaches = best_rows >= capital.height;
                if ((reaches && (!best_reaches || rows < best_rows)) ||
                    (!reaches && !best_reaches && rows > best_rows)) {
                    best = size;
                    best_rows = rows;
                }
            }
            if (best != size) {
                size = best;
                if (!set_real_height(face, size) || !render(face, index)) {
                    return std::nullopt;
                }
            }
        }
        const FT_Bitmap& bm = face->glyph->bitmap;
        IconBitmap out;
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
        // A grown icon is centred on the capital (a pixel too high rather
        // than too low, so it never hangs below the baseline).
        const int top =
            size != natural
                ? capital.top - static_cast<int>(std::floor(
                                    static_cast<float>(capital.height - out.height) / 2.0f))
                : face->glyph->bitmap_top;
        // The glyph's top is placed with the font's ascent once the atlas
        // knows it (after the build); here it is relative to the baseline.
        out.rect_id = atlas.AddCustomRectFontGlyph(
            font, code, out.width, out.height, static_cast<float>(ft_ceil(face->glyph->advance.x)),
            ImVec2(static_cast<float>(face->glyph->bitmap_left), -static_cast<float>(top)));
        return out;
    }
    return std::nullopt;
}

// Which characters below U+10000 a family's faces can draw (ImGui's own
// font: Latin-1), in blocks.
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

// Gives `font` a stand-in for every character its family can draw and the
// atlas lacks: invisible (it samples the empty stand-in cell), as wide as
// the fallback glyph.
void add_stand_ins(const FontSet& set, std::size_t k, ImFont& font,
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
        if (font.Glyphs.Size >= kMaxGlyphs) {
            break;
        }
        const ImVec2 uv = set.stand_in_uv(k, c);
        font.AddGlyph(nullptr, static_cast<ImWchar>(c), x0, y0, x1, y1, uv.x, uv.y, uv.x, uv.y,
                      advance);
    }
    font.BuildLookupTable();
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

bool is_base_character(char32_t c) {
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) || c == kEllipsis ||
           c == kReplacement;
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

const ImFontGlyph* FontSet::real_glyph(FontId id, char32_t c) const {
    const Baked* baked = find(id);
    if (c > 0xFFFF) {
        c = private_use_for(c).value_or(0);
    }
    if (!baked || c == 0) {
        return nullptr;
    }
    const ImFontGlyph* glyph = baked->font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    return glyph && !is_stand_in(*glyph) ? glyph : nullptr;
}

bool FontSet::is_stand_in(const ImFontGlyph& glyph) const {
    return glyph.U0 == glyph.U1 && glyph.V0 == glyph.V1 &&
           stand_in_at(glyph.U0, glyph.V0).has_value();
}

ImVec2 FontSet::stand_in_uv(std::size_t k, char32_t c) const {
    constexpr float step = kCellInner / kGridPoints;
    const auto col = static_cast<float>(k % kCellsPerRow);
    const auto row = static_cast<float>(k / kCellsPerRow);
    const float x = stand_ins_.x + col * kCell + 1.0f + (static_cast<float>(c % 256) + 0.5f) * step;
    const float y = stand_ins_.y + row * kCell + 1.0f + (static_cast<float>(c / 256) + 0.5f) * step;
    return ImVec2(x / stand_ins_.tex_width, y / stand_ins_.tex_height);
}

std::optional<MissingGlyph> FontSet::stand_in_at(float u, float v) const {
    const float tx = u * stand_ins_.tex_width - stand_ins_.x;
    const float ty = v * stand_ins_.tex_height - stand_ins_.y;
    if (!(tx >= 0.0f && tx < stand_ins_.width && ty >= 0.0f && ty < stand_ins_.height)) {
        return std::nullopt;
    }
    const int col = static_cast<int>(tx) / kCell;
    const int row = static_cast<int>(ty) / kCell;
    const float fx = tx - static_cast<float>(col * kCell) - 1.0f;
    const float fy = ty - static_cast<float>(row * kCell) - 1.0f;
    const auto k = static_cast<std::size_t>(row * kCellsPerRow + col);
    if (fx < 0.0f || fx >= kCellInner || fy < 0.0f || fy >= kCellInner || k >= fonts_.size()) {
        return std::nullopt;
    }
    constexpr float per_texel = kGridPoints / kCellInner;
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

void FamilyCoverage::group_blocks() {
    // A block of sparse pages costs one build where page by page it would
    // cost one each; 256 characters keep a block as cheap as a full page.
    constexpr std::size_t kBlockCharacters = 256;
    std::size_t in_block = 0;
    std::uint8_t start = 0;
    for (std::size_t page = 0; page < block_start.size(); ++page) {
        std::size_t count = 0;
        for (std::size_t c = page << 8; c < ((page + 1) << 8); ++c) {
            count += covered[c] ? 1 : 0;
        }
        if (page > 0 && in_block + count > kBlockCharacters) {
            start = static_cast<std::uint8_t>(page);
            in_block = 0;
        }
        in_block += count;
        block_start[page] = start;
    }
}

std::vector<char32_t> FontSet::block_of(FontId font, char32_t c) const {
    std::vector<char32_t> out;
    const auto found = coverage_.find(font.family);
    if (found == coverage_.end() || !found->second || c > 0xFFFF) {
        return out;
    }
    const FamilyCoverage& coverage = *found->second;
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

Result<FontSet> build_fonts(ImFontAtlas& atlas, const FontDefinitions& definitions,
                            const std::vector<FontId>& sizes, float pixels_per_point,
                            const ExtraCharacters& extra) {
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
    std::vector<IconBitmap> icons;
    std::map<FontFamily, std::shared_ptr<const FamilyCoverage>> coverage;
    const std::set<FontId> unique(sizes.begin(), sizes.end());
    for (const FontId& id : unique) {
        const auto family = definitions.families.find(id.family);
        const float pixels = std::max(1.0f, id.size * pixels_per_point);
        const auto met = extra.find(id);
        std::vector<ImWchar> ranges =
            ranges_of(builder_characters(met != extra.end() ? &met->second : nullptr));
        ImFont* dst = nullptr;
        bool has_builtin = false;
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
                cfg.GlyphRanges = ranges.data();
                std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %.1fpt", name.c_str(),
                              static_cast<double>(id.size));
                ImFont* f = nullptr;
                if (data->second.builtin) {
                    f = atlas.AddFontDefault(&cfg);
                    has_builtin = true;
                } else {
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
            cfg.GlyphRanges = ranges.data();
            dst = atlas.AddFontDefault(&cfg);
            has_builtin = true;
        }
        set.keep_ranges(std::move(ranges));
        // The icons, at least as high as a capital letter of the family.
        const Capital capital = capital_of(family_faces, pixels);
        for (char32_t icon : icon_characters()) {
            const char32_t code = icon > 0xFFFF ? private_use_for(icon).value_or(0) : icon;
            if (code == 0) {
                continue;
            }
            if (auto bitmap = rasterise(family_faces, icon, pixels, capital, atlas, dst,
                                        static_cast<ImWchar>(code))) {
                icons.push_back(std::move(*bitmap));
            }
        }
        if (!coverage.contains(id.family)) {
            auto covered =
                std::make_shared<const FamilyCoverage>(coverage_of(family_faces, has_builtin));
            set.set_coverage(id.family, covered);
            coverage.emplace(id.family, std::move(covered));
        }
        set.add(FontSet::Baked{id, dst});
    }
    const auto cells = static_cast<int>(set.fonts().size());
    const int area_width = std::min(cells, kCellsPerRow) * kCell;
    const int area_height = (cells + kCellsPerRow - 1) / kCellsPerRow * kCell;
    const int area = atlas.AddCustomRectRegular(std::max(area_width, 1), std::max(area_height, 1));

    if (!atlas.Build()) {
        atlas.Clear();
        return fail("Failed to build the font atlas");
    }
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    for (const IconBitmap& b : icons) {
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
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(area);
    if (rect && rect->IsPacked() && cells > 0) {
        for (int y = 0; y < rect->Height; ++y) {
            std::memset(pixels + static_cast<std::ptrdiff_t>(rect->Y + y) * width + rect->X, 0,
                        rect->Width);
        }
        set.set_stand_in_area(
            FontSet::StandInArea{static_cast<float>(rect->X), static_cast<float>(rect->Y),
                                 static_cast<float>(area_width), static_cast<float>(area_height),
                                 static_cast<float>(width), static_cast<float>(height)});
        for (std::size_t k = 0; k < set.fonts().size(); ++k) {
            const FontSet::Baked& baked = set.fonts()[k];
            add_stand_ins(set, k, *baked.font, coverage.at(baked.id.family)->covered);
        }
    }
    return set;
}

} // namespace merovan::gui
