#pragma once
// FreeType's library and faces as owned handles, for the glyphs we rasterise
// ourselves and the coverage of a family (internal to the fonts).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <span>

namespace merovan::gui {

// One FreeType library; get() is null when it cannot be set up.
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

// One face read from font bytes that outlive it; get() is null when the
// bytes are not a font.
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

} // namespace merovan::gui
