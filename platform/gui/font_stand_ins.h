#pragma once
// The stand-in glyphs (see fonts.h): the area of the atlas they sample, what
// a family can draw, and the stand-ins themselves (internal to the fonts).
// The area holds one cell of STAND_IN_CELL x STAND_IN_CELL texels per baked
// font, STAND_IN_CELLS_PER_ROW cells a row.

#include "platform/gui/fonts.h"
#include "platform/gui/freetype_face.h"

#include <imgui.h>

#include <map>
#include <memory>
#include <vector>

namespace merovan::gui {

inline constexpr int STAND_IN_CELL = 10;
inline constexpr int STAND_IN_CELLS_PER_ROW = 16;

// What each baked font's family can draw.
using CoverageByFamily = std::map<FontFamily, std::shared_ptr<const FamilyCoverage>>;

// Which characters below U+10000 a family's faces can draw (ImGui's own
// font: Latin-1), in blocks.
FamilyCoverage coverage_of(const std::vector<FT_Face>& faces, bool has_builtin);

// The size in texels of the stand-in area for `fonts` baked fonts.
struct StandInAreaSize {
    int width = 0;
    int height = 0;
};
StandInAreaSize stand_in_area_size(std::size_t fonts);

// In the built atlas: clears the stand-in area (the custom rectangle
// `area_rect` of `size`) in the alpha texture of `width` x `height` texels,
// tells `set` where it lies and gives every baked font a stand-in for each
// character its family can draw and the atlas lacks.
void add_stand_ins(FontSet& set, ImFontAtlas& atlas, int area_rect, StandInAreaSize size,
                   unsigned char* texture, int width, int height, const CoverageByFamily& coverage);

} // namespace merovan::gui
