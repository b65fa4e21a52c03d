#pragma once
// The plot's work on a bar chart apart from drawing: the compact layout of
// its bars that every frame reads (built once per chart and brought up to
// date from the first changed bar when the chart's tail is replaced), the
// rectangles it draws, the bar under a point and the extent of its data.
//
// Drawing: bars at least one pixel wide are drawn as they are; narrower bars
// of one fill and outline that follow each other in the same pixel column (by
// their centre) are merged into one bar a pixel wide, from their lowest to
// their highest end, so a chart with far more bars than the plot has pixel
// columns costs about one rectangle per column and keeps its peaks. Bars of
// zero height and bars off the plot's width draw nothing. Hover and click go
// by the chart's own bars (bar_at), never by the merged ones. After a change
// of the chart's tail on an unchanged view only the rectangles from the first
// changed bar on are made again.
//
//   for (const DrawnBar& r : drawn_bars(chart, PlotArea{rect_min, rect_max, bounds, 2.0f}))
//       draw_list.AddRectFilled(r.min, r.max, u32(chart.layout().styles[r.style].fill));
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

// One rectangle to draw, in screen points, with its fill and outline (its
// style in the chart's BarLayout::styles). Small, as a plot draws one per
// chart and pixel column.
struct DrawnBar {
    ImVec2 min;
    ImVec2 max;
    std::uint32_t style = 0;
    std::uint32_t first_bar = 0; // the index of the (first) bar it draws
};

// What the bars of a chart from its first one add up to.
struct BarSummary {
    bool sorted = true;    // centres ascending
    double max_half = 0.0; // the largest half width
    // The extent of every bar (zero height included); none without bars.
    bool any = false;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;

    // Takes in bar `index` after the bars before it (`previous`: the centre
    // of bar index - 1).
    void add(std::size_t index, double center, double half, double low, double high,
             double previous);
    friend bool operator==(const BarSummary&, const BarSummary&) = default;
};

// A bar chart's bars as the plot reads them in every frame; the summary of
// all its bars.
struct BarLayout : BarSummary {
    // The fill and outline of drawn bars.
    struct Style {
        Color fill;
        std::optional<Color> stroke;
    };
    static constexpr std::uint32_t NO_STYLE = 0xFFFFFFFFu; // a bar of zero height
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    // Bars per block of `block_starts`.
    static constexpr std::size_t BLOCK = 64;

    // Per bar, in the chart's order: its centre, half its width, its lower
    // and upper end, and its index in `styles` (NO_STYLE for zero height).
    std::vector<double> center;
    std::vector<double> half;
    std::vector<double> low;
    std::vector<double> high;
    std::vector<std::uint32_t> style;
    std::vector<Style> styles;
    // The summary of the bars before bar k * BLOCK, for every such k up to
    // the number of bars: a change from bar i on sums up again from the
    // start of i's block only.
    std::vector<BarSummary> block_starts;
    // The rectangles drawn on the last area (drawn_bars), kept while the
    // plot's view stays, and the first bar changed since (NONE: none); UI
    // thread only.
    mutable std::optional<PlotArea> drawn_area;
    mutable std::vector<DrawnBar> drawn;
    mutable std::size_t drawn_stale_from = NONE;
};

// Builds the layout of `chart`'s bars.
BarLayout make_bar_layout(const BarChart& chart);
// Brings `layout`, made for the chart before its bars from index `first` on
// were replaced, up to date with `chart`: the same layout make_bar_layout
// gives, apart from styles no bar uses any more.
void update_bar_layout(BarLayout& layout, const BarChart& chart, std::size_t first);

// Appends to `out` the rectangles of `chart`'s bars on `area` (see above),
// from bar `from` on: what drawing every bar gives after the rectangles of
// the bars before a rectangle that begins at `from`.
void append_drawn_bars(const BarChart& chart, const PlotArea& area, std::vector<DrawnBar>& out,
                       std::size_t from = 0);
// The same rectangles, computed again only when the area differs from the
// one the chart was last drawn on, and from the first changed bar's
// rectangle on when its tail was replaced since.
const std::vector<DrawnBar>& drawn_bars(const BarChart& chart, const PlotArea& area);

// The index of the last bar of `chart` (of non-zero height) that contains
// `p`, the one drawn on top there.
std::optional<std::size_t> bar_at(const BarChart& chart, PlotPoint p);

} // namespace merovan::gui
