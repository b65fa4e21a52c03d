#pragma once
// A plot widget for bar charts. Charts are stacked bar charts with a colour
// per bar, a legend (clicking an entry hides or shows that chart; with more
// entries than fit in the plot's height it shows as many as fit and the wheel
// over it scrolls them), a hover text per bar and a label for the pointer
// elsewhere over the plot, numeric axes with a grid, panning by dragging,
// zooming with the wheel around the pointer and a reset by double click;
// until the user pans or zooms, the bounds follow the data. Zooming keeps
// each axis' span between the options' smallest span (and what doubles near
// the view still tell apart) and MAX_ZOOM_OUT times the data's extent. A click
// is reported on release, and only when the pointer did not move beyond
// ImGui's drag threshold since the press. The pointer's position is given in
// plot units. The view (bounds, hidden charts, the legend's scroll) is kept
// per plot id for the run. Bars narrower than a pixel are drawn merged, one
// bar per pixel column (plot_bars.h); hover and click go by the real bars,
// and a frame costs one pass over the bars. A chart built once and handed in
// as a shared_ptr in every frame also keeps what the plot derives from it;
// replacing its tail keeps what was derived from the bars before it.
//
//   auto r = gui::show_plot("Timeline", {.height = 160, .label_formatter = f},
//                           [&](gui::PlotUi& p) {
//                               for (auto& chart : charts) p.bar_chart(chart);
//                           });
//   if (r.clicked && r.pointer) jump_to(r.pointer->x);

#include "platform/gui/visuals.h"

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace merovan::gui {

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

// One bar: centred on `argument`, from `base` up by `value`, `width` wide.
struct Bar {
    double argument = 0.0;
    double value = 0.0;
    double width = 1.0;
    double base = 0.0;
    std::string name;
    std::optional<Color> fill;   // else the chart's colour
    std::optional<Color> stroke; // outline; none when absent

    double top() const { return base + value; }
};

struct BarLayout;

class BarChart {
public:
    using Formatter = std::function<std::string(const Bar&, const BarChart&)>;

    BarChart(std::string name, std::vector<Bar> bars);

    // The chart's colour: of its legend entry and of bars without a fill.
    BarChart& color(Color c);
    // Sets the width of every bar.
    BarChart& width(double w);
    // The hover text of a bar.
    BarChart& element_formatter(Formatter f);
    // Bar i starts on the highest top of bar i of the charts below.
    BarChart& stack_on(std::span<const BarChart* const> below);
    // Replaces the bars from index `first` on (at most the number of bars)
    // by `tail`; what the plot derived from the bars before stays, so a
    // change near the end costs about the bars replaced.
    BarChart& replace_tail(std::size_t first, std::vector<Bar> tail);

    const std::string& name() const { return name_; }
    Color chart_color() const { return color_; }
    const std::vector<Bar>& bars() const { return bars_; }
    const Formatter& formatter() const { return formatter_; }
    // What the plot reads of the bars in every frame (plot_bars.h), built on
    // first use and kept while the chart is not changed; UI thread only.
    const BarLayout& layout() const;

private:
    std::string name_;
    std::vector<Bar> bars_;
    Color color_{0.5f, 0.5f, 0.5f, 1.0f};
    Formatter formatter_;
    // Shared by copies of the chart until one of them changes.
    mutable std::shared_ptr<BarLayout> layout_;
};

struct PlotOptions {
    float height = 160.0f;
    // Width; 0 takes the width still free (never less than 64 points).
    float width = 0.0f;
    bool legend = true;
    // The narrowest view the wheel zooms to, in plot units along x and y.
    PlotPoint min_span{0.0, 0.0};
    // The label shown at the pointer when it is not over a bar; none without one.
    std::function<std::string(const std::string& name, PlotPoint point)> label_formatter;
};

// What the plot's builder adds to it.
class PlotUi {
public:
    void bar_chart(BarChart chart) {
        charts_.push_back(std::make_shared<const BarChart>(std::move(chart)));
    }
    // A chart the caller keeps from frame to frame (its layout is kept with it).
    void bar_chart(std::shared_ptr<const BarChart> chart) { charts_.push_back(std::move(chart)); }
    // The pointer's position in plot units, while it is over the plot.
    std::optional<PlotPoint> pointer_coordinate() const { return pointer_; }

private:
    friend struct PlotDrawer;
    std::vector<std::shared_ptr<const BarChart>> charts_;
    std::optional<PlotPoint> pointer_;
};

struct PlotResponse {
    bool hovered = false;
    // Released over the plot with the primary button without a drag.
    bool clicked = false;
    std::optional<PlotPoint> pointer;
    ImVec2 min, max; // the plot's rectangle (points)
};

PlotResponse show_plot(const char* id, const PlotOptions& options,
                       const std::function<void(PlotUi&)>& build);

// The plot's current bounds in plot units (x0, x1, y0, y1) after its last
// frame, for tests and for callers that need to place things on the plot.
struct PlotBounds {
    double x0 = 0.0, x1 = 1.0, y0 = 0.0, y1 = 1.0;
    bool automatic = true;
};
PlotBounds plot_bounds(const char* id);

// How far out the wheel zooms: the view spans at most this many times the
// extent of the data (of every chart, hidden ones too) along each axis.
inline constexpr double MAX_ZOOM_OUT = 1000.0;

// The plot's rectangle (points), bounds, grid lines and legend after its
// last frame.
struct PlotPlacement {
    ImVec2 min, max;
    PlotBounds bounds;
    int x_ticks = 0; // grid lines across x, each with its label
    int y_ticks = 0;
    // The legend's entries shown, from the first one shown.
    std::size_t legend_first = 0;
    std::size_t legend_rows = 0;
};
PlotPlacement plot_placement(const char* id);

} // namespace merovan::gui
