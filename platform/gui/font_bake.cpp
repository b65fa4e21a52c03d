// The baking of the atlas: every family at every size with ImGui's FreeType
// builder, the icons rasterised by us, and the stand-ins once it is built.
#include "platform/gui/fonts.h"

#include "platform/gui/font_characters.h"
#include "platform/gui/font_stand_ins.h"
#include "platform/gui/freetype_face.h"
#include "platform/gui/icon_raster.h"
#include "platform/logging/log.h"

#include <imgui_freetype.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace merovan::gui {

namespace {

const logging::Logger log{"merovan::gui"};

using FaceMap = std::map<std::string, Face>;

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
    std::set<char32_t> chars{ELLIPSIS, REPLACEMENT_CHARACTER};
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

// Empties the atlas and has it built by ImGui's FreeType builder.
void reset_atlas(ImFontAtlas& atlas) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = 0;
}

// A FreeType face of every font file of the definitions; a file that is no
// font is logged and left out.
FaceMap open_faces(const FreeType& freetype, const FontDefinitions& definitions) {
    FaceMap faces;
    for (const auto& [name, data] : definitions.font_data) {
        if (!data.builtin && !data.bytes.empty()) {
            Face face = open_face(freetype.get(), data.bytes);
            if (face) {
                faces.emplace(name, std::move(face));
            } else {
                log.error("Font '{}' cannot be read and is left out", name);
            }
        }
    }
    return faces;
}

// What the atlas build has gathered so far.
struct Baking {
    FontSet set;
    std::vector<IconBitmap> icons;
    CoverageByFamily coverage;
};

// One FontId's fonts in the atlas: the first (into which the rest of its
// family is merged), whether ImGui's own font is among them, and the faces
// of the others.
struct FamilyFonts {
    ImFont* font = nullptr;
    bool has_builtin = false;
    std::vector<FT_Face> faces;
};

// Glyphs this large gain nothing visible from hinting, whose bytecode
// interpreter is the largest part of a build at high scales.
constexpr float UNHINTED_FROM_PIXELS = 40.0f;

// The FreeType builder's flags for a font of `pixels`.
unsigned builder_flags(float pixels) {
    return pixels >= UNHINTED_FROM_PIXELS ? unsigned{ImGuiFreeTypeBuilderFlags_NoHinting} : 0u;
}

// Adds the fonts of `id`'s family, merged into one, at `pixels` with
// `ranges`; a family without a usable font gets ImGui's default.
FamilyFonts add_family_fonts(ImFontAtlas& atlas, const FontDefinitions& definitions,
                             const FaceMap& faces, FontId id, float pixels,
                             const std::vector<ImWchar>& ranges) {
    FamilyFonts out;
    const auto family = definitions.families.find(id.family);
    if (family != definitions.families.end()) {
        for (const std::string& name : family->second) {
            const auto data = definitions.font_data.find(name);
            if (data == definitions.font_data.end() ||
                (!data->second.builtin && !faces.contains(name))) {
                continue;
            }
            ImFontConfig cfg;
            cfg.MergeMode = out.font != nullptr;
            cfg.FontDataOwnedByAtlas = false;
            cfg.SizePixels = pixels;
            cfg.GlyphRanges = ranges.data();
            cfg.FontBuilderFlags = builder_flags(pixels);
            std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %.1fpt", name.c_str(),
                          static_cast<double>(id.size));
            ImFont* f = nullptr;
            if (data->second.builtin) {
                f = atlas.AddFontDefault(&cfg);
                out.has_builtin = true;
            } else {
                f = atlas.AddFontFromMemoryTTF(
                    const_cast<unsigned char*>(data->second.bytes.data()),
                    static_cast<int>(data->second.bytes.size()), pixels, &cfg);
                out.faces.push_back(faces.at(name).get());
            }
            if (!out.font) {
                out.font = f;
            }
        }
    }
    if (!out.font) {
        ImFontConfig cfg;
        cfg.SizePixels = pixels;
        cfg.GlyphRanges = ranges.data();
        out.font = atlas.AddFontDefault(&cfg);
        out.has_builtin = true;
    }
    return out;
}

// Adds one FontId to the atlas: its family's fonts with the base set and the
// extra characters met with it, its icons, and (once per family) what the
// family can draw.
void bake_font(Baking& baking, ImFontAtlas& atlas, const FontDefinitions& definitions,
               const FaceMap& faces, FontId id, float pixels_per_point,
               const ExtraCharacters& extra) {
    const float pixels = std::max(1.0f, id.size * pixels_per_point);
    const auto met = extra.find(id);
    std::vector<ImWchar> ranges =
        ranges_of(builder_characters(met != extra.end() ? &met->second : nullptr));
    const FamilyFonts fonts = add_family_fonts(atlas, definitions, faces, id, pixels, ranges);
    baking.set.keep_ranges(std::move(ranges));
    std::vector<IconBitmap> icons = rasterise_icons(fonts.faces, pixels, atlas, fonts.font);
    std::move(icons.begin(), icons.end(), std::back_inserter(baking.icons));
    if (!baking.coverage.contains(id.family)) {
        auto covered =
            std::make_shared<const FamilyCoverage>(coverage_of(fonts.faces, fonts.has_builtin));
        baking.set.set_coverage(id.family, covered);
        baking.coverage.emplace(id.family, std::move(covered));
    }
    baking.set.add(FontSet::Baked{id, fonts.font});
}

// Fills in what the builder leaves to us once the atlas is built: the icons'
// pixels and the stand-ins.
void finish_built_atlas(Baking& baking, ImFontAtlas& atlas, int area_rect, StandInAreaSize area) {
    unsigned char* texture = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&texture, &width, &height);
    paste_icons(baking.icons, atlas, texture, width);
    add_stand_ins(baking.set, atlas, area_rect, area, texture, width, height, baking.coverage);
}

} // namespace

Result<FontSet> build_fonts(ImFontAtlas& atlas, const FontDefinitions& definitions,
                            const std::vector<FontId>& sizes, float pixels_per_point,
                            const ExtraCharacters& extra) {
    reset_atlas(atlas);
    const FreeType freetype = open_freetype();
    const FaceMap faces = open_faces(freetype, definitions);
    Baking baking;
    for (const FontId& id : std::set<FontId>(sizes.begin(), sizes.end())) {
        bake_font(baking, atlas, definitions, faces, id, pixels_per_point, extra);
    }
    const StandInAreaSize area = stand_in_area_size(baking.set.fonts().size());
    const int area_rect =
        atlas.AddCustomRectRegular(std::max(area.width, 1), std::max(area.height, 1));
    if (!atlas.Build()) {
        atlas.Clear();
        return fail("Failed to build the font atlas");
    }
    finish_built_atlas(baking, atlas, area_rect, area);
    return std::move(baking.set);
}

} // namespace merovan::gui
