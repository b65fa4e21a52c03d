#include "platform/gui/plot.h"

#include "platform/gui/context.h"
#include "platform/gui/plot_bars.h"
#include "platform/gui/text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace merovan::gui {

BarChart::BarChart(std::string name, std::vector<Bar> bars)
    : name_(std::move(name)), bars_(std::move(bars)) {}

BarChart& BarChart::color(Color c) {
    color_ = c;
    layout_.reset();
    return *this;
}

BarChart& BarChart::width(double w) {
    for (Bar& b : bars_) {
        b.width = w;
    }
    layout_.reset();
    return *this;
}

BarChart& BarChart::element_formatter(Formatter f) {
    formatter_ = std::move(f);
    return *this;
}

BarChart& BarChart::stack_on(std::span<const BarChart* const> below) {
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        double base = bars_[i].base;
        bool any = false;
        for (const BarChart* other : below) {
            if (other && i < other->bars_.size()) {
                const double top = other->bars_[i].top();
                base = any ? std::max(base, top) : top;
                any = true;
            }
        }
        bars_[i].base = base;
    }
    layout_.reset();
    return *this;
}

BarChart& BarChart::replace_tail(std::size_t first, std::vector<Bar> tail) {
    first = std::min(first, bars_.size());
    bars_.erase(bars_.begin() + static_cast<std::ptrdiff_t>(first), bars_.end());
    bars_.insert(bars_.end(), std::make_move_iterator(tail.begin()),
                 std::make_move_iterator(tail.end()));
    if (layout_) {
        if (layout_.use_count() > 1) {
            layout_ = std::make_shared<BarLayout>(*layout_); // a copy still reads the old one
        }
        update_bar_layout(*layout_, *this, first);
    }
    return *this;
}

const BarLayout& BarChart::layout() const {
    if (!layout_) {
        layout_ = std::make_shared<BarLayout>(make_bar_layout(*this));
    }
    return *layout_;
}

namespace {

// Grid lines per axis at most; the step is chosen for far fewer.
constexpr int MAX_TICKS = 256;
// The legend's distance from the plot's edges and its scroll bar's width.
constexpr float LEGEND_MARGIN = 6.0f;
constexpr float SCROLL_BAR = 3.0f;

struct PlotMemory {
    PlotBounds bounds;
    ImVec2 min, max; // the rectangle of the last frame
    std::vector<std::string> hidden;
    int x_ticks = 0, y_ticks = 0;
    float legend_scroll = 0.0f; // entries scrolled past
    std::size_t legend_first = 0, legend_rows = 0;
};

bool is_hidden(const PlotMemory& m, const std::string& name) {
    return std::find(m.hidden.begin(), m.hidden.end(), name) != m.hidden.end();
}

// Maps plot units to screen points and back over one rectangle.
struct Transform {
    ImRect rect;
    PlotBounds b;

    ImVec2 to_screen(double x, double y) const {
        const double fx = (x - b.x0) / (b.x1 - b.x0);
        const double fy = (y - b.y0) / (b.y1 - b.y0);
        return ImVec2(static_cast<float>(rect.Min.x + fx * rect.GetWidth()),
                      static_cast<float>(rect.Max.y - fy * rect.GetHeight()));
    }
    PlotPoint to_plot(ImVec2 p) const {
        const double fx = (p.x - rect.Min.x) / std::max(1.0f, rect.GetWidth());
        const double fy = (rect.Max.y - p.y) / std::max(1.0f, rect.GetHeight());
        return PlotPoint{b.x0 + fx * (b.x1 - b.x0), b.y0 + fy * (b.y1 - b.y0)};
    }
};

PlotBounds data_bounds(const std::vector<const BarChart*>& charts) {
    PlotBounds b;
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const BarChart* c : charts) {
        const BarLayout& l = c->layout();
        if (!l.any) {
            continue;
        }
        x0 = any ? std::min(x0, l.x0) : l.x0;
        x1 = any ? std::max(x1, l.x1) : l.x1;
        y0 = any ? std::min(y0, l.y0) : l.y0;
        y1 = any ? std::max(y1, l.y1) : l.y1;
        any = true;
    }
    if (!any) {
        return b;
    }
    if (!(x1 > x0)) {
        x0 -= 0.5;
        x1 += 0.5;
    }
    if (!(y1 > y0)) {
        y1 = y0 + 1.0;
    }
    const double mx = (x1 - x0) * 0.05;
    const double my = (y1 - y0) * 0.05;
    b.x0 = x0 - mx;
    b.x1 = x1 + mx;
    b.y0 = y0 - my;
    b.y1 = y1 + my;
    return b;
}

double nice_step(double range, double count) {
    const double raw = range / std::max(1.0, count);
    if (!(raw > 0) || !std::isfinite(raw)) {
        return 1.0;
    }
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    const double nice = norm < 1.5 ? 1 : norm < 3.5 ? 2 : norm < 7.5 ? 5 : 10;
    return nice * mag;
}

// The multiples of a step within a range: the first one's index and how many.
struct Ticks {
    double first = 0.0;
    int count = 0;
};

// The multiples of `step` in [lo, hi], at most MAX_TICKS of them; none when
// the range or the step is not finite.
Ticks ticks_in(double lo, double hi, double step) {
    const double a = std::ceil(lo / step);
    const double b = std::floor(hi / step);
    if (!std::isfinite(a) || !std::isfinite(b) || !(b >= a)) {
        return {};
    }
    return Ticks{a, static_cast<int>(std::min(b - a + 1.0, static_cast<double>(MAX_TICKS)))};
}

// Zooms the view [lo, hi] of one axis by `factor` (above 1 narrows it)
// around `at`, which keeps its place in the view. The new span stays within
// [min_span, max_span] and wide enough that doubles near the view tell its
// pixels apart.
void zoom_axis(double& lo, double& hi, double at, double factor, double min_span, double max_span) {
    const double span = hi - lo;
    const double magnitude = std::max({1.0, std::abs(lo), std::abs(hi)});
    const double narrowest = std::max(min_span, magnitude * 1e-10);
    const double widest = std::max(narrowest, max_span);
    const double wanted = std::clamp(span / factor, narrowest, widest);
    const double share = span > 0.0 ? (at - lo) / span : 0.5;
    lo = at - share * wanted;
    hi = lo + wanted;
}

std::string tick_text(double v, double step) {
    char buf[64];
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    std::snprintf(buf, sizeof(buf), "%.*f", std::clamp(decimals, 0, 9), v);
    std::string s = buf;
    if (s == "-0") {
        s = "0";
    }
    return s;
}

ImU32 u32(const Color& c) {
    return ImGui::GetColorU32(c);
}

void draw_label(ImDrawList& dl, const ImRect& clip, ImVec2 at, const std::string& text,
                const Visuals& v) {
    if (text.empty()) {
        return;
    }
    const std::string s = to_drawable(text);
    const ImVec2 size = ImGui::CalcTextSize(s.c_str());
    ImVec2 pos(at.x + 10.0f, at.y - size.y - 6.0f);
    pos.x = std::min(pos.x, clip.Max.x - size.x - 4.0f);
    pos.y = std::max(pos.y, clip.Min.y + 2.0f);
    dl.AddRectFilled(ImVec2(pos.x - 3, pos.y - 2), ImVec2(pos.x + size.x + 3, pos.y + size.y + 2),
                     u32(v.window_fill), 2.0f);
    dl.AddText(pos, u32(v.text_color()), s.c_str());
}

} // namespace

struct PlotDrawer {
    // The plot's charts, and those its legend does not hide.
    struct Charts {
        std::vector<const BarChart*> all;
        std::vector<const BarChart*> shown;
    };

    // Where the legend lies in this frame: its box in the plot's top right
    // corner, the entries shown in it and the width of their names.
    struct Legend {
        ImRect box;
        std::size_t first = 0; // the first entry shown
        std::size_t rows = 0;  // entries shown; 0 without a legend
        std::size_t total = 0;
        float line = 0.0f;
        float text_width = 0.0f;
        std::vector<std::string> labels; // of every entry
    };

    // What the plot item's button behaviour saw in this frame.
    struct PlotInput {
        bool hovered = false;
        bool held = false;
        bool released = false;
        bool dragged = false; // beyond the drag threshold since the press
    };

    static PlotResponse run(const char* id, const PlotOptions& options,
                            const std::function<void(PlotUi&)>& build) {
        PlotResponse response;
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        if (window->SkipItems) {
            return response;
        }
        Context& ctx = Context::current();
        const ImGuiID plot_id = window->GetID(id);
        PlotMemory& mem = ctx.memory<PlotMemory>(plot_id);
        const ImRect rect = place_plot(*window, options, mem, response);
        const bool pointer_in = pointer_over(rect);
        const PlotUi ui = build_charts(build, rect, mem, pointer_in);

        // Legend first: it wins the pointer over the plot beneath.
        mem.legend_first = 0;
        mem.legend_rows = 0;
        const Legend legend = options.legend ? legend_item(ui, mem, rect, plot_id) : Legend{};
        const Charts charts = charts_of(ui, mem);
        const PlotInput input = plot_input(rect, plot_id);
        response.hovered = input.hovered;
        response.clicked = input.released && !input.dragged;

        const Transform tf = move_view(mem, rect, charts, options, input);
        if (pointer_in) {
            response.pointer = tf.to_plot(ImGui::GetIO().MousePos);
        }
        draw_plot(*window->DrawList, tf, ui, mem, legend, charts.shown, options, ctx.visuals(),
                  response);
        return response;
    }

    // Takes the plot's rectangle in the window's layout (the options' size,
    // at least 64 points each way) and records it in the response and the
    // plot's memory.
    static ImRect place_plot(ImGuiWindow& window, const PlotOptions& options, PlotMemory& mem,
                             PlotResponse& response) {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const float width = std::max(64.0f, options.width > 0.0f ? options.width : avail.x);
        const float height = std::max(64.0f, options.height);
        const ImVec2 pos = window.DC.CursorPos;
        const ImRect rect(pos, ImVec2(pos.x + width, pos.y + height));
        ImGui::ItemSize(rect);
        response.min = rect.Min;
        response.max = rect.Max;
        mem.min = rect.Min;
        mem.max = rect.Max;
        return rect;
    }

    // Whether the pointer is over the plot in a window that takes it.
    static bool pointer_over(const ImRect& rect) {
        return ImGui::IsMousePosValid() && rect.Contains(ImGui::GetIO().MousePos) &&
               ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    }

    // Lets the caller add the charts, telling it where the pointer is in the
    // view of the last frame.
    static PlotUi build_charts(const std::function<void(PlotUi&)>& build, const ImRect& rect,
                               const PlotMemory& mem, bool pointer_in) {
        PlotUi ui;
        if (pointer_in) {
            ui.pointer_ = Transform{rect, mem.bounds}.to_plot(ImGui::GetIO().MousePos);
        }
        if (build) {
            build(ui);
        }
        return ui;
    }

    static Charts charts_of(const PlotUi& ui, const PlotMemory& mem) {
        Charts charts;
        for (const auto& c : ui.charts_) {
            charts.all.push_back(c.get());
            if (!is_hidden(mem, c->name())) {
                charts.shown.push_back(c.get());
            }
        }
        return charts;
    }

    // Adds the plot as an item that takes clicks, drags and the wheel.
    static PlotInput plot_input(const ImRect& rect, ImGuiID plot_id) {
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::ItemAdd(rect, plot_id);
        ImGui::SetItemUsingMouseWheel();
        PlotInput input;
        input.released = ImGui::ButtonBehavior(rect, plot_id, &input.hovered, &input.held);
        const float threshold = io.MouseDragThreshold;
        input.dragged = io.MouseDragMaxDistanceSqr[0] > threshold * threshold;
        return input;
    }

    // Moves the view for this frame's input: a double click fits it to the
    // shown charts again (and keeps it fitted), a drag pans it, the wheel
    // zooms it around the pointer. The transform of the view to draw.
    static Transform move_view(PlotMemory& mem, const ImRect& rect, const Charts& charts,
                               const PlotOptions& options, const PlotInput& input) {
        if (input.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            mem.bounds.automatic = true;
        }
        if (mem.bounds.automatic) {
            mem.bounds = data_bounds(charts.shown);
            mem.bounds.automatic = true;
        }
        // The wheel zooms around the point under the pointer before the drag.
        const Transform before_drag{rect, mem.bounds};
        if (input.held && input.dragged) {
            pan_view(mem, rect);
        }
        if (input.hovered && ImGui::GetIO().MouseWheel != 0.0f) {
            zoom_view(mem, before_drag, charts, options);
        }
        return Transform{rect, mem.bounds};
    }

    // Moves the view with the pointer's move in this frame.
    static void pan_view(PlotMemory& mem, const ImRect& rect) {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.MouseDelta.x == 0.0f && io.MouseDelta.y == 0.0f) {
            return;
        }
        const double ux = (mem.bounds.x1 - mem.bounds.x0) / std::max(1.0f, rect.GetWidth());
        const double uy = (mem.bounds.y1 - mem.bounds.y0) / std::max(1.0f, rect.GetHeight());
        mem.bounds.x0 -= io.MouseDelta.x * ux;
        mem.bounds.x1 -= io.MouseDelta.x * ux;
        mem.bounds.y0 += io.MouseDelta.y * uy;
        mem.bounds.y1 += io.MouseDelta.y * uy;
        mem.bounds.automatic = false;
    }

    // Zooms the view by the wheel's turn around the pointer, no wider than
    // MAX_ZOOM_OUT times the data of all charts.
    static void zoom_view(PlotMemory& mem, const Transform& tf, const Charts& charts,
                          const PlotOptions& options) {
        const ImGuiIO& io = ImGui::GetIO();
        const PlotPoint c = tf.to_plot(io.MousePos);
        const double zoom = std::pow(1.2, static_cast<double>(io.MouseWheel));
        const PlotBounds data = data_bounds(charts.all);
        zoom_axis(mem.bounds.x0, mem.bounds.x1, c.x, zoom, options.min_span.x,
                  MAX_ZOOM_OUT * (data.x1 - data.x0));
        zoom_axis(mem.bounds.y0, mem.bounds.y1, c.y, zoom, options.min_span.y,
                  MAX_ZOOM_OUT * (data.y1 - data.y0));
        mem.bounds.automatic = false;
    }

    // Draws the plot: its background, grid, the shown charts' bars, the
    // legend, the label of what the pointer is over, and its frame.
    static void draw_plot(ImDrawList& dl, const Transform& tf, const PlotUi& ui, PlotMemory& mem,
                          const Legend& legend, const std::vector<const BarChart*>& shown,
                          const PlotOptions& options, const Visuals& v,
                          const PlotResponse& response) {
        const ImGuiIO& io = ImGui::GetIO();
        const ImRect& rect = tf.rect;
        dl.AddRectFilled(rect.Min, rect.Max, u32(v.extreme_bg_color));
        dl.PushClipRect(rect.Min, rect.Max, true);
        const auto [x_ticks, y_ticks] = draw_grid(dl, tf, v);
        mem.x_ticks = x_ticks;
        mem.y_ticks = y_ticks;
        const PlotArea area{rect.Min, rect.Max, mem.bounds, io.DisplayFramebufferScale.x};
        for (const BarChart* c : shown) {
            draw_bars(dl, *c, drawn_bars(*c, area));
        }
        if (legend.rows > 0) {
            draw_legend(dl, ui, mem, legend, v);
        }
        const bool over_legend = legend.rows > 0 && legend.box.Contains(io.MousePos);
        if (response.hovered && response.pointer && !over_legend) {
            draw_hover(dl, rect, shown, *response.pointer, options, v, io.MousePos);
        }
        dl.PopClipRect();
        dl.AddRect(rect.Min, rect.Max, u32(v.widgets.noninteractive.bg_stroke.color));
    }

    // Places the legend and handles its input: a click on an entry hides or
    // shows that chart, the wheel over it scrolls the entries when not all
    // fit in the plot's height (as many rows as fit beside its margins).
    static Legend legend_item(const PlotUi& ui, PlotMemory& mem, const ImRect& rect,
                              ImGuiID plot_id) {
        Legend l;
        l.total = ui.charts_.size();
        if (l.total == 0) {
            return l;
        }
        const ImGuiIO& io = ImGui::GetIO();
        // Whole points a row, so that text snapped to pixels never overlaps.
        l.line = std::ceil(ImGui::GetTextLineHeight());
        for (const auto& c : ui.charts_) {
            l.labels.push_back(to_drawable(c->name()));
            l.text_width = std::max(l.text_width, ImGui::CalcTextSize(l.labels.back().c_str()).x);
        }
        const float fit = std::floor((rect.GetHeight() - 2.0f * LEGEND_MARGIN) / l.line);
        l.rows = std::min(l.total, static_cast<std::size_t>(std::max(1.0f, fit)));
        const bool scrolls = l.rows < l.total;
        const float swatch = l.line * 0.7f;
        const float width = swatch + 12.0f + l.text_width + (scrolls ? SCROLL_BAR + 2.0f : 0.0f);
        const ImVec2 min(rect.Max.x - width - LEGEND_MARGIN, rect.Min.y + LEGEND_MARGIN);
        l.box = ImRect(min, ImVec2(min.x + width, min.y + l.line * static_cast<float>(l.rows)));

        const ImGuiID id = ImHashStr("legend", 0, plot_id);
        ImGui::ItemAdd(l.box, id);
        ImGui::SetItemUsingMouseWheel();
        bool hovered = false;
        bool held = false;
        const bool clicked = ImGui::ButtonBehavior(l.box, id, &hovered, &held);
        const float last_first = static_cast<float>(l.total - l.rows);
        if (hovered && scrolls && io.MouseWheel != 0.0f) {
            mem.legend_scroll -= io.MouseWheel;
        }
        mem.legend_scroll = std::clamp(mem.legend_scroll, 0.0f, last_first);
        l.first = static_cast<std::size_t>(std::lround(mem.legend_scroll));
        mem.legend_first = l.first;
        mem.legend_rows = l.rows;
        if (clicked) {
            const float row = std::floor((io.MousePos.y - l.box.Min.y) / l.line);
            const std::size_t i = l.first + static_cast<std::size_t>(std::max(0.0f, row));
            if (i < std::min(l.total, l.first + l.rows)) {
                const std::string& name = ui.charts_[i]->name();
                if (is_hidden(mem, name)) {
                    std::erase(mem.hidden, name);
                } else {
                    mem.hidden.push_back(name);
                }
            }
        }
        return l;
    }

    // Draws the legend's box and the entries shown, with a scroll bar when
    // some are not.
    static void draw_legend(ImDrawList& dl, const PlotUi& ui, const PlotMemory& mem,
                            const Legend& l, const Visuals& v) {
        Color fill = v.window_fill;
        fill.w *= 0.85f;
        dl.AddRectFilled(ImVec2(l.box.Min.x - 2, l.box.Min.y - 2),
                         ImVec2(l.box.Max.x + 2, l.box.Max.y + 2), u32(fill), 3.0f);
        const float swatch = l.line * 0.7f;
        for (std::size_t r = 0; r < l.rows; ++r) {
            const std::size_t i = l.first + r;
            const BarChart& c = *ui.charts_[i];
            const bool off = is_hidden(mem, c.name());
            const float y = l.box.Min.y + l.line * static_cast<float>(r);
            const ImVec2 s0(l.box.Min.x + 4.0f, y + (l.line - swatch) * 0.5f);
            const ImVec2 s1(s0.x + swatch, s0.y + swatch);
            if (off) {
                dl.AddRect(s0, s1, u32(c.chart_color()));
            } else {
                dl.AddRectFilled(s0, s1, u32(c.chart_color()));
            }
            Color text = v.text_color();
            text.w *= off ? 0.5f : 1.0f;
            dl.AddText(ImVec2(s1.x + 6.0f, y), u32(text), l.labels[i].c_str());
        }
        if (l.rows < l.total) {
            const float height = l.box.GetHeight();
            const float x1 = l.box.Max.x - 1.0f;
            const float top =
                l.box.Min.y + height * static_cast<float>(l.first) / static_cast<float>(l.total);
            const float length = height * static_cast<float>(l.rows) / static_cast<float>(l.total);
            Color track = v.text_color();
            track.w *= 0.15f;
            Color thumb = v.text_color();
            thumb.w *= 0.55f;
            dl.AddRectFilled(ImVec2(x1 - SCROLL_BAR, l.box.Min.y), ImVec2(x1, l.box.Max.y),
                             u32(track), 1.0f);
            dl.AddRectFilled(ImVec2(x1 - SCROLL_BAR, top), ImVec2(x1, top + length), u32(thumb),
                             1.0f);
        }
    }

    static void draw_bars(ImDrawList& dl, const BarChart& chart,
                          const std::vector<DrawnBar>& drawn) {
        const std::vector<BarLayout::Style>& styles = chart.layout().styles;
        std::vector<ImU32> fills;
        bool strokes = false;
        for (const BarLayout::Style& st : styles) {
            fills.push_back(u32(st.fill));
            strokes |= st.stroke.has_value();
        }
        // Room for many rectangles at once (a few thousand at a time, so that
        // 16-bit indices can move on to a new draw command in between).
        constexpr std::size_t step = 2048;
        for (std::size_t first = 0; first < drawn.size(); first += step) {
            const std::size_t n = std::min(step, drawn.size() - first);
            dl.PrimReserve(static_cast<int>(n * 6), static_cast<int>(n * 4));
            // What PrimRect writes, the write positions kept in locals (the
            // draw list's own may alias the colours written).
            ImDrawVert* vtx = dl._VtxWritePtr;
            ImDrawIdx* idx = dl._IdxWritePtr;
            auto at = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
            const ImVec2 uv = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
            for (std::size_t i = first; i < first + n; ++i) {
                const ImVec2 a = drawn[i].min;
                const ImVec2 c = drawn[i].max;
                const ImU32 col = fills[drawn[i].style];
                idx[0] = at;
                idx[1] = static_cast<ImDrawIdx>(at + 1);
                idx[2] = static_cast<ImDrawIdx>(at + 2);
                idx[3] = at;
                idx[4] = static_cast<ImDrawIdx>(at + 2);
                idx[5] = static_cast<ImDrawIdx>(at + 3);
                vtx[0] = ImDrawVert{a, uv, col};
                vtx[1] = ImDrawVert{ImVec2(c.x, a.y), uv, col};
                vtx[2] = ImDrawVert{c, uv, col};
                vtx[3] = ImDrawVert{ImVec2(a.x, c.y), uv, col};
                vtx += 4;
                idx += 6;
                at = static_cast<ImDrawIdx>(at + 4);
            }
            dl._VtxWritePtr = vtx;
            dl._IdxWritePtr = idx;
            dl._VtxCurrentIdx += static_cast<unsigned int>(n * 4);
        }
        if (!strokes) {
            return;
        }
        for (const DrawnBar& d : drawn) {
            if (const auto& stroke = styles[d.style].stroke) {
                dl.AddRect(d.min, d.max, u32(*stroke));
            }
        }
    }

    // Draws the grid lines and their labels; the number drawn along x and y.
    // Ticks go by index, so a step too small to change a value near the
    // view still ends.
    static std::pair<int, int> draw_grid(ImDrawList& dl, const Transform& tf, const Visuals& v) {
        const PlotBounds& b = tf.b;
        Color grid = v.widgets.noninteractive.bg_stroke.color;
        grid.w *= 0.35f;
        const ImU32 text = u32(v.text_color());
        const float line = ImGui::GetTextLineHeight();
        const double xs = nice_step(b.x1 - b.x0, tf.rect.GetWidth() / 140.0);
        const Ticks xt = ticks_in(b.x0, b.x1, xs);
        for (int k = 0; k < xt.count; ++k) {
            const double x = (xt.first + k) * xs;
            const ImVec2 p = tf.to_screen(x, b.y0);
            dl.AddLine(ImVec2(p.x, tf.rect.Min.y), ImVec2(p.x, tf.rect.Max.y), u32(grid));
            const std::string label = tick_text(x, xs);
            dl.AddText(ImVec2(p.x + 2.0f, tf.rect.Max.y - line - 1.0f), text, label.c_str());
        }
        const double ys = nice_step(b.y1 - b.y0, tf.rect.GetHeight() / 40.0);
        const Ticks yt = ticks_in(b.y0, b.y1, ys);
        for (int k = 0; k < yt.count; ++k) {
            const double y = (yt.first + k) * ys;
            const ImVec2 p = tf.to_screen(b.x0, y);
            dl.AddLine(ImVec2(tf.rect.Min.x, p.y), ImVec2(tf.rect.Max.x, p.y), u32(grid));
            const std::string label = tick_text(y, ys);
            // Above its line, but never above the plot.
            dl.AddText(ImVec2(tf.rect.Min.x + 2.0f, std::max(p.y - line, tf.rect.Min.y)), text,
                       label.c_str());
        }
        return {xt.count, yt.count};
    }

    static void draw_hover(ImDrawList& dl, const ImRect& rect,
                           const std::vector<const BarChart*>& shown, PlotPoint p,
                           const PlotOptions& options, const Visuals& v, ImVec2 mouse) {
        // The bar under the pointer; later charts lie on top.
        const BarChart* chart = nullptr;
        const Bar* bar = nullptr;
        for (const BarChart* c : shown) {
            if (const auto i = bar_at(*c, p)) {
                chart = c;
                bar = &c->bars()[*i];
            }
        }
        if (bar) {
            if (chart->formatter()) {
                draw_label(dl, rect, mouse, chart->formatter()(*bar, *chart), v);
            }
        } else if (options.label_formatter) {
            draw_label(dl, rect, mouse, options.label_formatter("", p), v);
        }
    }
};

PlotResponse show_plot(const char* id, const PlotOptions& options,
                       const std::function<void(PlotUi&)>& build) {
    return PlotDrawer::run(id, options, build);
}

PlotBounds plot_bounds(const char* id) {
    return Context::current().memory<PlotMemory>(ImGui::GetID(id)).bounds;
}

PlotPlacement plot_placement(const char* id) {
    const PlotMemory& mem = Context::current().memory<PlotMemory>(ImGui::GetID(id));
    return PlotPlacement{mem.min,     mem.max,          mem.bounds,     mem.x_ticks,
                         mem.y_ticks, mem.legend_first, mem.legend_rows};
}

} // namespace merovan::gui
