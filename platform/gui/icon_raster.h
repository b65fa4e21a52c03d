#pragma once
// The icon rasteriser: ImGui's builder cannot carry characters above U+FFFF,
// so the icons (text.h) are rasterised with FreeType by us into rectangles
// reserved in the atlas, under their private-use code points, at least as
// high as a capital letter of the family (internal to the fonts).

#include "platform/gui/freetype_face.h"

#include <imgui.h>

#include <vector>

namespace merovan::gui {

// An icon we rasterise ourselves, with the rectangle reserved for it.
struct IconBitmap {
    int rect_id = -1;
    ImFont* font = nullptr;
    ImWchar code = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// Rasterises every icon that one of `faces` has at `pixels` (the font's size
// in pixels) and reserves its glyph in `font` of the atlas, to be pasted in
// by paste_icons once the atlas is built.
std::vector<IconBitmap> rasterise_icons(const std::vector<FT_Face>& faces, float pixels,
                                        ImFontAtlas& atlas, ImFont* font);

// Copies the icons into the built atlas's alpha texture (`width` texels a
// row) and places their glyphs with their font's ascent.
void paste_icons(const std::vector<IconBitmap>& icons, ImFontAtlas& atlas, unsigned char* texture,
                 int width);

} // namespace merovan::gui
