#include "platform/gui/plot_bars.h"

#include <algorithm>
#include <cmath>

namespace merovan::gui {

namespace {

bool same_stroke(const std::optional<Color>& a, const std::optional<Color>& b) {
    return a.has_value() == b.has_value() && (!a || same_color(*a, *b));
}

std::uint32_t style_index(std::vector<BarLayout::Style>& styles, const Color& fill,
                          const std::optional<Color>& stroke) {
    // Charts have few styles: most often one, and the last one found again.
    for (std::size_t i = styles.size(); i-- > 0;) {
        if (same_color(styles[i].fill, fill) && same_stroke(styles[i].stroke, stroke)) {
            return static_cast<std::uint32_t>(i);
        }
    }
    styles.push_back(BarLayout::Style{fill, stroke});
    return static_cast<std::uint32_t>(styles.size() - 1);
}

} // namespace

void BarSummary::add(std::size_t index, double c, double h, double lo, double hi, double previous) {
    sorted = sorted && !std::isnan(c) && (index == 0 || !(c < previous));
    max_half = any ? std::max(max_half, h) : h;
    const double left = c - h;
    const double right = c + h;
    x0 = any ? std::min(x0, left) : left;
    x1 = any ? std::max(x1, right) : right;
    y0 = any ? std::min(y0, lo) : lo;
    y1 = any ? std::max(y1, hi) : hi;
    any = true;
}

BarLayout make_bar_layout(const BarChart& chart) {
    BarLayout l;
    update_bar_layout(l, chart, 0);
    return l;
}

void update_bar_layout(BarLayout& l, const BarChart& chart, std::size_t first) {
    const std::vector<Bar>& bars = chart.bars();
    const std::size_t n = bars.size();
    first = std::min(first, l.center.size());
    l.center.resize(n);
    l.half.resize(n);
    l.low.resize(n);
    l.high.resize(n);
    l.style.resize(n);
    for (std::size_t i = first; i < n; ++i) {
        const Bar& b = bars[i];
        const double lo = std::min(b.base, b.top());
        const double hi = std::max(b.base, b.top());
        l.center[i] = b.argument;
        l.half[i] = b.width * 0.5;
        l.low[i] = lo;
        l.high[i] = hi;
        l.style[i] = hi > lo ? style_index(l.styles, b.fill.value_or(chart.chart_color()), b.stroke)
                             : BarLayout::NO_STYLE;
    }
    // The summaries again from the start of the first changed bar's block;
    // the ones before stay (a new layout starts with the empty summary).
    const std::size_t block = first / BarLayout::BLOCK;
    const std::size_t start = block * BarLayout::BLOCK;
    l.block_starts.resize(block + 1);
    BarSummary sum = l.block_starts[block];
    for (std::size_t i = start; i < n; ++i) {
        if (i > start && i % BarLayout::BLOCK == 0) {
            l.block_starts.push_back(sum);
        }
        sum.add(i, l.center[i], l.half[i], l.low[i], l.high[i], i > 0 ? l.center[i - 1] : 0.0);
    }
    if (n > start && n % BarLayout::BLOCK == 0) {
        l.block_starts.push_back(sum);
    }
    static_cast<BarSummary&>(l) = sum;
    l.drawn_stale_from = std::min(l.drawn_stale_from, first);
}

double PlotArea::screen_x(double x) const {
    const double fx = (x - bounds.x0) / (bounds.x1 - bounds.x0);
    return static_cast<double>(min.x) + fx * static_cast<double>(max.x - min.x);
}

double PlotArea::screen_y(double y) const {
    const double fy = (y - bounds.y0) / (bounds.y1 - bounds.y0);
    return static_cast<double>(max.y) - fy * static_cast<double>(max.y - min.y);
}

bool PlotArea::same_as(const PlotArea& o) const {
    return min.x == o.min.x && min.y == o.min.y && max.x == o.max.x && max.y == o.max.y &&
           bounds.x0 == o.bounds.x0 && bounds.x1 == o.bounds.x1 && bounds.y0 == o.bounds.y0 &&
           bounds.y1 == o.bounds.y1 && pixels_per_point == o.pixels_per_point;
}

const std::vector<DrawnBar>& drawn_bars(const BarChart& chart, const PlotArea& area) {
    const BarLayout& l = chart.layout();
    if (!l.drawn_area || !l.drawn_area->same_as(area)) {
        l.drawn.clear();
        append_drawn_bars(chart, area, l.drawn);
        l.drawn_area = area;
    } else if (l.drawn_stale_from != BarLayout::NONE) {
        // The rectangles are in bar order. The last one that begins before
        // the first changed bar may have taken it in, so drawing starts
        // again there; what comes before it is drawn as it was. Without one,
        // the bars before the changed one drew nothing.
        const auto later =
            std::lower_bound(l.drawn.begin(), l.drawn.end(), l.drawn_stale_from,
                             [](const DrawnBar& d, std::size_t bar) { return d.first_bar < bar; });
        std::size_t from = l.drawn_stale_from;
        if (later != l.drawn.begin()) {
            const auto redo = std::prev(later);
            from = redo->first_bar;
            l.drawn.erase(redo, l.drawn.end());
        } else {
            l.drawn.clear();
        }
        append_drawn_bars(chart, area, l.drawn, from);
    }
    l.drawn_stale_from = BarLayout::NONE;
    return l.drawn;
}

void append_drawn_bars(const BarChart& chart, const PlotArea& area, std::vector<DrawnBar>& out,
                       std::size_t from) {
    const BarLayout& l = chart.layout();
    const double ppp = area.pixels_per_point > 0.0f ? area.pixels_per_point : 1.0f;
    const double left = area.min.x;
    const double right = area.max.x;
    // Screen x = x * sx + ox, screen y = y * sy + oy.
    const double sx =
        static_cast<double>(area.max.x - area.min.x) / (area.bounds.x1 - area.bounds.x0);
    const double ox = static_cast<double>(area.min.x) - area.bounds.x0 * sx;
    const double sy =
        -static_cast<double>(area.max.y - area.min.y) / (area.bounds.y1 - area.bounds.y0);
    const double oy = static_cast<double>(area.max.y) - area.bounds.y0 * sy;
    // A pixel column in plot units: narrower bars are merged.
    const double narrow = std::abs(1.0 / (ppp * sx));

    // Narrow bars of one column and style gathered so far.
    bool open = false;
    double run_column = 0.0; // in pixels
    double run_top = 0.0;    // screen points, run_top < run_bottom
    double run_bottom = 0.0;
    std::uint32_t run_style = 0;
    std::size_t run_first = 0; // its first bar
    const auto flush = [&] {
        if (open) {
            out.push_back(
                DrawnBar{ImVec2(static_cast<float>(run_column / ppp), static_cast<float>(run_top)),
                         ImVec2(static_cast<float>((run_column + 1.0) / ppp),
                                static_cast<float>(run_bottom)),
                         run_style, static_cast<std::uint32_t>(run_first)});
            open = false;
        }
    };

    // With centres ascending only the bars that can reach the plot's width
    // are visited (from `from` on: bars before it are not drawn again).
    const std::size_t n = l.center.size();
    std::size_t first = std::min(from, n);
    std::size_t last = n;
    if (l.sorted && sx > 0.0) {
        const auto begin = l.center.begin() + static_cast<std::ptrdiff_t>(first);
        const double x_left = (left - ox) / sx - l.max_half;
        const double x_right = (right - ox) / sx + l.max_half;
        const auto lo = static_cast<std::size_t>(std::lower_bound(begin, l.center.end(), x_left) -
                                                 l.center.begin());
        const auto hi = static_cast<std::size_t>(std::upper_bound(begin, l.center.end(), x_right) -
                                                 l.center.begin());
        // One more on each side for rounding; the test below decides.
        first = std::max(first, lo > 0 ? lo - 1 : 0);
        last = std::min(hi + 1, n);
    }
    for (std::size_t i = first; i < last; ++i) {
        const std::uint32_t style = l.style[i];
        if (style == BarLayout::NO_STYLE) {
            continue;
        }
        const double c = l.center[i];
        const double h = l.half[i];
        const double a = (c - h) * sx + ox;
        const double b = (c + h) * sx + ox;
        const double bl = std::min(a, b);
        const double br = std::max(a, b);
        if (!(br >= left && bl <= right)) {
            continue; // off the plot (or not a number)
        }
        const double ya = l.low[i] * sy + oy;
        const double yb = l.high[i] * sy + oy;
        const double top = std::min(ya, yb);
        const double bottom = std::max(ya, yb);
        if (!(2.0 * std::abs(h) < narrow)) {
            flush();
            out.push_back(DrawnBar{ImVec2(static_cast<float>(bl), static_cast<float>(top)),
                                   ImVec2(static_cast<float>(br), static_cast<float>(bottom)),
                                   style, static_cast<std::uint32_t>(i)});
            continue;
        }
        // The pixel column of the centre (floor; bars this near the plot's
        // width are within a few thousand pixels of zero).
        const double v = (bl + br) * 0.5 * ppp;
        double column = static_cast<double>(static_cast<std::int64_t>(v));
        column -= column > v ? 1.0 : 0.0;
        if (open && run_column == column && run_style == style) {
            run_top = std::min(run_top, top);
            run_bottom = std::max(run_bottom, bottom);
            continue;
        }
        flush();
        open = true;
        run_column = column;
        run_top = top;
        run_bottom = bottom;
        run_style = style;
        run_first = i;
    }
    flush();
}

std::optional<std::size_t> bar_at(const BarChart& chart, PlotPoint p) {
    const BarLayout& l = chart.layout();
    std::size_t first = 0;
    std::size_t last = l.center.size();
    if (l.sorted) {
        first = static_cast<std::size_t>(
            std::lower_bound(l.center.begin(), l.center.end(), p.x - l.max_half) -
            l.center.begin());
        last = static_cast<std::size_t>(
            std::upper_bound(l.center.begin(), l.center.end(), p.x + l.max_half) -
            l.center.begin());
        // One more on each side for the rounding of p.x -/+ max_half.
        first = first > 0 ? first - 1 : 0;
        last = std::min(last + 1, l.center.size());
    }
    std::optional<std::size_t> found;
    for (std::size_t i = first; i < last; ++i) {
        if (l.style[i] != BarLayout::NO_STYLE && p.x >= l.center[i] - l.half[i] &&
            p.x <= l.center[i] + l.half[i] && p.y >= l.low[i] && p.y <= l.high[i]) {
            found = i;
        }
    }
    return found;
}

} // namespace merovan::gui
