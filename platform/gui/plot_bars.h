#pragma once
// The plot's work on a bar chart apart from drawing: the compact layout of
// its bars that every frame reads (built once per chart), the rectangles it
// draws, the bar under a point and the extent of its data.
//
// Drawing: bars at least one pixel wide are drawn as they are; narrower bars
// of one fill and outline that follow each other in the same pixel column (by
// their centre) are merged into one bar a pixel wide, from their lowest to
// their highest end, so a chart with far more bars than the plot has pixel
// columns costs about one rectangle per column and keeps its peaks. Bars of
// zero height and bars off the plot's width draw nothing. Hover and click go
// by the chart's own bars (bar_at), never by the merged ones.
//
//   for (const DrawnBar& r : drawn_bars(chart, PlotArea{rect_min, rect_max, bounds, 2.0f}))
//       draw_list.AddRectFilled(r.min, r.max, fill_of[r.style]);
//   std::optional<std::size_t> i = bar_at(chart, PlotPoint{95.0, 1.0});

#include "platform/gui/plot.h"
#include "platform/gui/visuals.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace merovan::gui {

// Where plot units land on the screen: the plot's rectangle in points, its
// bounds in plot units, and the pixels per point.
struct PlotArea {
    ImVec2 min;
    ImVec2 max;
    PlotBounds bounds;
    float pixels_per_point = 1.0f;

    // Screen x and y (points) of plot units.
    double screen_x(double x) const;
    double screen_y(double y) const;
    // The same rectangle, bounds and pixel size (the bounds' `automatic` aside).
    bool same_as(const PlotArea& other) const;
};

// One rectangle to draw, in screen points, with its fill and outline.
struct DrawnBar {
    ImVec2 min;
    ImVec2 max;
    Color fill;
    std::optional<Color> stroke;
    std::uint32_t style = 0; // its index in the chart's BarLayout::styles
};

// A bar chart's bars as the plot reads them in every frame.
struct BarLayout {
    // The fill and outline of drawn bars.
    struct Style {
        Color fill;
        std::optional<Color> stroke;
    };
    static constexpr std::uint32_t NO_STYLE = 0xFFFFFFFFu; // a bar of zero height

    // Per bar, in the chart's order: its centre, half its width, its lower
    // and upper end, and its index in `styles` (NO_STYLE for zero height).
    std::vector<double> center;
    std::vector<double> half;
    std::vector<double> low;
    std::vector<double> high;
    std::vector<std::uint32_t> style;
    std::vector<Style> styles;
    bool sorted = true;    // centres ascending
    double max_half = 0.0; // the largest half width
    // The extent of every bar (zero height included); none without bars.
    bool any = false;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    // The rectangles drawn on the last area (drawn_bars), kept while the
    // plot's view stays; UI thread only.
    mutable std::optional<PlotArea> drawn_area;
    mutable std::vector<DrawnBar> drawn;
};

// Builds the layout of `chart`'s bars.
BarLayout make_bar_layout(const BarChart& chart);

// Appends to `out` the rectangles of `chart`'s bars on `area` (see above).
void append_drawn_bars(const BarChart& chart, const PlotArea& area, std::vector<DrawnBar>& out);
// The same rectangles, computed again only when the area differs from the
// one the chart was last drawn on.
const std::vector<DrawnBar>& drawn_bars(const BarChart& chart, const PlotArea& area);

// The index of the last bar of `chart` (of non-zero height) that contains
// `p`, the one drawn on top there.
std::optional<std::size_t> bar_at(const BarChart& chart, PlotPoint p);

} // namespace merovan::gui
