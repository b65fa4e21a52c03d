#pragma once
// FreeType's library and faces as owned handles, for the glyphs we rasterise
// ourselves and the coverage of a family (internal to the fonts).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <span>

namespace merovan::gui {

struct FreeTypeDone {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDone {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// One FreeType library; null when it cannot be set up.
using FreeType = std::unique_ptr<FT_LibraryRec_, FreeTypeDone>;
// One face read from font bytes that outlive it.
using Face = std::unique_ptr<FT_FaceRec_, FaceDone>;

// Sets up a FreeType library; null when that fails.
inline FreeType open_freetype() {
    FT_Library lib = nullptr;
    return FreeType(FT_Init_FreeType(&lib) == 0 ? lib : nullptr);
}

// Reads one face from `bytes`; null without a library or when the bytes are
// not a font.
inline Face open_face(FT_Library lib, std::span<const unsigned char> bytes) {
    FT_Face face = nullptr;
    if (!lib ||
        FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
        return nullptr;
    }
    return Face(face);
}

} // namespace merovan::gui
