#include "platform/gui/icon_raster.h"

#include "platform/gui/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace merovan::gui {

namespace {

// An icon is scaled up at most this much to reach the height of a capital.
constexpr float MAX_ICON_GROWTH = 2.0f;

constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;

int ft_ceil(FT_Pos v) {
    return static_cast<int>((v + 63) >> 6);
}

// Sizes the face as ImGui's FreeType builder sizes its fonts: the real
// height of the face (ascent plus descent) is `pixels`.
bool set_real_height(FT_Face face, float pixels) {
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.height = static_cast<FT_Long>(std::lround(pixels * 64.0f));
    return FT_Request_Size(face, &req) == 0;
}

// Loads and renders glyph `index` into the face's glyph slot.
bool render(FT_Face face, FT_UInt index) {
    return FT_Load_Glyph(face, index, LOAD_FLAGS) == 0 &&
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

// Renders glyph `index` of a face at the size that makes it as high as the
// capital, from `natural` up to MAX_ICON_GROWTH times that; the size used
// (`natural` when the glyph is not lower than the capital). Nothing when a
// rendering fails.
std::optional<float> render_capital_high(FT_Face face, FT_UInt index, float natural,
                                         Capital capital) {
    const float largest = natural * MAX_ICON_GROWTH;
    float size = natural;
    if (!set_real_height(face, size) || !render(face, index)) {
        return std::nullopt;
    }
    // Hinting rounds, so the size that gives the capital's height is found in
    // a few proportional steps; the best is the lowest one that reaches that
    // height (else the highest).
    auto rows = static_cast<int>(face->glyph->bitmap.rows);
    if (rows <= 0 || rows >= capital.height) {
        return size;
    }
    float best = size;
    int best_rows = rows;
    for (int attempt = 0; attempt < 3 && rows != capital.height; ++attempt) {
        const float next = std::clamp(
            size * static_cast<float>(capital.height) / static_cast<float>(rows), natural, largest);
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
    return size;
}

// Rasterises `cp` from the first face that has it and reserves its rectangle
// in the atlas. An icon lower than a capital at the font's size is drawn
// larger (up to MAX_ICON_GROWTH), as high as the capital and where it stands.
std::optional<IconBitmap> rasterise(const std::vector<FT_Face>& faces, char32_t cp, float pixels,
                                    Capital capital, ImFontAtlas& atlas, ImFont* font,
                                    ImWchar code) {
    for (FT_Face face : faces) {
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0) {
            continue;
        }
        const float natural = std::trunc(pixels);
        const std::optional<float> size = render_capital_high(face, index, natural, capital);
        if (!size) {
            return std::nullopt;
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
            *size != natural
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

} // namespace

std::vector<IconBitmap> rasterise_icons(const std::vector<FT_Face>& faces, float pixels,
                                        ImFontAtlas& atlas, ImFont* font) {
    std::vector<IconBitmap> icons;
    const Capital capital = capital_of(faces, pixels);
    for (char32_t icon : icon_characters()) {
        const char32_t code = icon > 0xFFFF ? private_use_for(icon).value_or(0) : icon;
        if (code == 0) {
            continue;
        }
        if (auto bitmap =
                rasterise(faces, icon, pixels, capital, atlas, font, static_cast<ImWchar>(code))) {
            icons.push_back(std::move(*bitmap));
        }
    }
    return icons;
}

void paste_icons(const std::vector<IconBitmap>& icons, ImFontAtlas& atlas, unsigned char* texture,
                 int width) {
    for (const IconBitmap& b : icons) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(b.rect_id);
        if (!rect || !rect->IsPacked()) {
            continue;
        }
        for (int y = 0; y < b.height; ++y) {
            std::memcpy(texture + static_cast<std::ptrdiff_t>(rect->Y + y) * width + rect->X,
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
}

} // namespace merovan::gui
