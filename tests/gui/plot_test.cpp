/*
 * Tests bar charts and the interactive plot built from them. The `chart` helpers build one bar a
 * minute, and the Harness redraws the plot in a headless frame, keeping the response, bounds,
 * placement and click count of the latest frame. The Plot tests drive the pointer, the wheel and
 * clicks through HeadlessFrame and read those values back, so each input must be followed by
 * `frame` or `settle` before anything is checked. The PlotBars tests call the layout, hit-test and
 * drawing functions directly on a PlotArea. They check results against a plain scan of every bar
 * or against a chart freshly built from the same bars.
 */
#include "platform/gui/plot.h"
#include "platform/gui/plot_bars.h"
#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>

namespace merovan::gui {
namespace {

// Bars in these tests are one MINUTE apart on the x axis, in seconds.
constexpr double MINUTE = 60.0;

// Bar i sits at (i + 1) * MINUTE with value counts[i], so {2, 3} gives bars at 60 and 120. Only
// bars with a positive count get the fill; zero bars keep none.
BarChart chart(std::string name, std::vector<double> counts, Color color) {
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        Bar bar;
        bar.argument = static_cast<double>(i + 1) * MINUTE;
        bar.value = counts[i];
        // Each bar copies the name here, before it is moved into the chart below; reversing the
        // two would leave the bars with a moved-from string.
        bar.name = name;
        if (counts[i] > 0) {
            bar.fill = color;
        }
        bars.push_back(bar);
    }
    BarChart c(std::move(name), std::move(bars));
    // With width 40 and bars 60 apart there are gaps: the bar at 60 covers 40..80 and the one at
    // 120 covers 100..140, so x = 90 is in a gap. The formatter gives hover text such as "Errors:
    // 3 (t=120)".
    c.color(color).width(40.0).element_formatter([](const Bar& b, const BarChart&) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%s: %g (t=%g)", b.name.c_str(), b.value, b.argument);
        return std::string(buf);
    });
    return c;
}

TEST(BarChart, StacksOnTheHighestTopOfTheChartsBelow) {
    const BarChart a = chart("a", {2, 0, 1}, rgba8(255, 0, 0));
    const BarChart b = chart("b", {3, 4}, rgba8(0, 255, 0));
    BarChart c = chart("c", {1, 1, 1}, rgba8(0, 0, 255));
    const BarChart* below[] = {&a, &b};
    // Each bar's base becomes the highest top among the bars of the same index below. Index 0: a
    // tops at 2 and b at 3, so the base is 3. Index 1: 0 and 4 give 4. Index 2: only a has a bar,
    // so 1.
    c.stack_on(below);
    EXPECT_DOUBLE_EQ(c.bars()[0].base, 3.0);
    EXPECT_DOUBLE_EQ(c.bars()[1].base, 4.0);
    EXPECT_DOUBLE_EQ(c.bars()[2].base, 1.0); // only a has a third bar
    BarChart d = chart("d", {3}, rgba8(1, 1, 1));
    const BarChart* only_a[] = {&a};
    d.stack_on(only_a);
    // d stacks on a alone, so base 2 plus value 3 gives a top of 5.
    EXPECT_DOUBLE_EQ(d.bars()[0].top(), 5.0);
}

// No padding, so the plot spans the whole display width. Every field is overwritten by each
// `show`, except `clicks`, which adds up over frames.
struct Harness {
    test::HeadlessFrame h{{800, 400}};
    PlotPoint min_span{0.0, 0.0};
    std::vector<BarChart> charts;
    PlotResponse response;
    // Read inside the build callback, so the tests see what PlotUi reports while the charts are
    // added, not only after.
    std::optional<PlotPoint> pointer_in_build;
    PlotBounds bounds;
    PlotPlacement placement;
    int clicks = 0;

    void draw() {
        test::draw_filling_display(
            "w", [&] { show(); }, test::Padding::None);
    }
    void show() {
        PlotOptions options;
        options.min_span = min_span;
        // The pointer label shown away from any bar, e.g. "at 90" for x = 90.4.
        options.label_formatter = [](const std::string&, PlotPoint p) {
            char buf[32];
            std::snprintf(buf, sizeof(buf), "at %.0f", p.x);
            return std::string(buf);
        };
        response = show_plot("Timeline", options, [&](PlotUi& ui) {
            for (const BarChart& c : charts) {
                ui.bar_chart(c);
            }
            pointer_in_build = ui.pointer_coordinate();
        });
        clicks += response.clicked ? 1 : 0;
        // Queried by the plot's name after show_plot returns, so these hold the frame just drawn.
        bounds = plot_bounds("Timeline");
        placement = plot_placement("Timeline");
    }
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    // The screen point of plot coordinates (x, y) with the current bounds.
    ImVec2 at(double x, double y) const {
        // Linear map into the plot rectangle. Screen y grows downward, so y0 lands on
        // response.max.y. Example: x bounds 0..200 on 800 points put x = 50 at fx 0.25, 200 points
        // from the left.
        const float fx = static_cast<float>((x - bounds.x0) / (bounds.x1 - bounds.x0));
        const float fy = static_cast<float>((y - bounds.y0) / (bounds.y1 - bounds.y0));
        return ImVec2(response.min.x + fx * (response.max.x - response.min.x),
                      response.max.y - fy * (response.max.y - response.min.y));
    }
};

TEST(Plot, IsAsHighAsAskedAndAsWideAsTheFreeSpace) {
    Harness p;
    p.h.frames(2, p.drawer());
    // 160 is the plot height with default options; the width is the full 800-point display.
    EXPECT_FLOAT_EQ(p.response.max.y - p.response.min.y, 160.0f);
    EXPECT_FLOAT_EQ(p.response.max.x - p.response.min.x, 800.0f);
}

TEST(Plot, BoundsFollowTheDataUntilTheUserMovesTheView) {
    Harness p;
    p.charts.push_back(chart("Errors", {2, 3}, rgba8(255, 0, 0)));
    p.h.frames(2, p.drawer());
    EXPECT_TRUE(p.bounds.automatic);
    // The first bar's left edge is 60 - 20 and the last one's right edge is 120 + 20, so both bars
    // lie wholly inside.
    EXPECT_LT(p.bounds.x0, 60.0 - 20.0);
    EXPECT_GT(p.bounds.x1, 120.0 + 20.0);
    EXPECT_LE(p.bounds.y0, 0.0);
    EXPECT_GT(p.bounds.y1, 3.0);

    // While the bounds are automatic, a third bar at 180 widens them on the next frame.
    p.charts[0] = chart("Errors", {2, 3, 9}, rgba8(255, 0, 0));
    p.h.frame(p.drawer());
    EXPECT_GT(p.bounds.x1, 180.0 + 20.0);
    EXPECT_GT(p.bounds.y1, 9.0);

    // A drag pans, is no click, and the bounds stop following.
    const PlotBounds before = p.bounds;
    // A drag 200 points to the left from the point (120, 1) moves the view towards larger x, so x0
    // grows.
    p.h.drag(p.at(120, 1), ImVec2(p.at(120, 1).x - 200, p.at(120, 1).y));
    p.h.settle(p.drawer());
    EXPECT_EQ(p.clicks, 0);
    EXPECT_FALSE(p.bounds.automatic);
    EXPECT_GT(p.bounds.x0, before.x0);
    // Once the user has moved the view, a bar 20 tall no longer stretches the y bounds.
    p.charts[0] = chart("Errors", {2, 3, 9, 20}, rgba8(255, 0, 0));
    p.h.frame(p.drawer());
    EXPECT_LT(p.bounds.y1, 20.0);

    // A double click brings the data's bounds back.
    p.h.double_click(p.at(100, 1));
    p.h.settle(p.drawer());
    p.h.frame(p.drawer());
    EXPECT_TRUE(p.bounds.automatic);
    EXPECT_GT(p.bounds.y1, 20.0);
}

TEST(Plot, AClickGivesThePointerInPlotUnits) {
    Harness p;
    p.charts.push_back(chart("Errors", {2, 3}, rgba8(255, 0, 0)));
    p.h.frames(2, p.drawer());
    // 95.9 lies in the gap between the bars at 60 and 120. The tolerances are one point of the
    // plot in plot units: the x span over 800 and the y span over 160.
    p.h.click(p.at(95.9, 1.0));
    p.h.settle(p.drawer());
    EXPECT_EQ(p.clicks, 1);
    ASSERT_TRUE(p.pointer_in_build.has_value());
    EXPECT_NEAR(p.pointer_in_build->x, 95.9, (p.bounds.x1 - p.bounds.x0) / 800.0);
    ASSERT_TRUE(p.response.pointer.has_value());
    EXPECT_NEAR(p.response.pointer->y, 1.0, (p.bounds.y1 - p.bounds.y0) / 160.0);
    // With the pointer gone, the coordinate read during the build is empty.
    p.h.mouse_leave();
    p.h.settle(p.drawer());
    EXPECT_FALSE(p.pointer_in_build.has_value());
}

TEST(Plot, HoverShowsTheBarsTextOrThePointerLabel) {
    Harness p;
    p.charts.push_back(chart("Errors", {2, 3}, rgba8(255, 0, 0)));
    p.h.frames(2, p.drawer());
    // (120, 1.5) is inside the second bar, 100..140 wide and 3 tall, so its formatted text shows.
    // In the gap at x = 90 the pointer label shows instead.
    p.h.move_mouse(p.at(120, 1.5));
    p.h.settle(p.drawer());
    EXPECT_TRUE(p.h.has_text("Errors: 3 (t=120)")) << p.h.all_text();
    p.h.move_mouse(p.at(90, 1.5)); // between the bars
    p.h.settle(p.drawer());
    EXPECT_TRUE(p.h.has_text("at 90")) << p.h.all_text();
    EXPECT_FALSE(p.h.has_text("Errors: 3 (t=120)"));
}

TEST(Plot, WheelZoomsAroundThePointer) {
    Harness p;
    p.charts.push_back(chart("Errors", {2, 3, 4, 5}, rgba8(255, 0, 0)));
    p.h.frames(2, p.drawer());
    const PlotBounds before = p.bounds;
    const ImVec2 pointer = p.at(120, 2);
    p.h.move_mouse(pointer);
    p.h.scroll(1.0f);
    p.h.settle(p.drawer());
    EXPECT_FALSE(p.bounds.automatic);
    EXPECT_LT(p.bounds.x1 - p.bounds.x0, before.x1 - before.x0);
    // Mapped through the zoomed bounds, the point (120, 2) stays within one point of where the
    // pointer rests.
    EXPECT_NEAR(p.at(120, 2).x, pointer.x, 1.0f); // the point under the pointer stays
}

// Charts of bars on the minutes from 2024-05-01T00:00:00Z on, x as seconds
// since the epoch: a step of a few millionths of a second no longer changes
// such an x.
BarChart epoch_chart(const std::string& name, int minutes, double height, Color color) {
    std::vector<Bar> bars(static_cast<std::size_t>(minutes));
    for (int i = 0; i < minutes; ++i) {
        // x values near 1.7e9 seconds, where a double's steps are a few ten-millionths wide, so
        // zooming runs into the limits of floating point.
        bars[static_cast<std::size_t>(i)].argument = 1'714'521'600.0 + i * MINUTE;
        bars[static_cast<std::size_t>(i)].value = height;
    }
    BarChart c(name, std::move(bars));
    c.color(color).width(40.0);
    return c;
}

TEST(Plot, ZoomingFarInAndOutKeepsTheSpanAndTheTicksBounded) {
    // Per width and smallest span: 300 wheel steps in at one spot, then 3000
    // out, one a frame.
    struct Case {
        float width;
        PlotPoint min_span;
    };
    // Narrow, medium and wide displays with no smallest span, and one case that asks for a
    // smallest span of 1.0 on each axis.
    for (const Case c : {Case{64, {}}, Case{800, {}}, Case{3000, {}}, Case{800, {1.0, 1.0}}}) {
        Harness p;
        p.h.set_display_size(ImVec2(c.width, 400));
        p.min_span = c.min_span;
        p.charts.push_back(epoch_chart("Errors", 100, 3.0, rgba8(255, 0, 0)));
        p.h.frames(2, p.drawer());
        const double data_x = p.bounds.x1 - p.bounds.x0;
        const double data_y = p.bounds.y1 - p.bounds.y0;
        const std::string what = "width " + std::to_string(c.width);
        // Some grid lines, never more than the width can take.
        const int most = static_cast<int>(c.width / 140.0f * 2.0f) + 2;
        // Half past minute 30 falls between bars 30 and 31, in a gap.
        const ImVec2 spot = p.at(1'714'521'600.0 + 30.5 * MINUTE, 1.5);
        p.h.move_mouse(spot);
        p.h.settle(p.drawer());
        // One wheel notch per frame: 300 notches in, then 3000 out.
        for (int step = 0; step < 3300; ++step) {
            p.h.scroll(step < 300 ? 1.0f : -1.0f);
            p.h.frame(p.drawer());
            const double span_x = p.bounds.x1 - p.bounds.x0;
            const double span_y = p.bounds.y1 - p.bounds.y0;
            // The x span never falls below the asked minimum, or 1e-10 of x's size (about 0.17 s
            // here), allowing 0.1% for rounding. y's floor is an absolute 1e-10.
            ASSERT_GE(span_x, std::max(c.min_span.x, 1'714'521'600.0 * 1e-10) * 0.999) << what;
            ASSERT_GE(span_y, std::max(c.min_span.y, 1e-10) * 0.999) << what;
            // The span never exceeds MAX_ZOOM_OUT times the span the data first got.
            ASSERT_LE(span_x, data_x * MAX_ZOOM_OUT * 1.001) << what;
            ASSERT_LE(span_y, data_y * MAX_ZOOM_OUT * 1.001) << what;
            ASSERT_LE(p.placement.x_ticks, most) << what << ", step " << step;
            // 2 * 160 / 40 + 2 = 10 y ticks at most on the 160-point-high plot.
            ASSERT_LE(p.placement.y_ticks, 2 * 160 / 40 + 2) << what << ", step " << step;
            // The labels of the grid lines and little else.
            ASSERT_LE(p.h.texts().size(), static_cast<std::size_t>(most + 12)) << what;
        }
        // Far out the data is still there, under the pointer's spot.
        EXPECT_GT(p.placement.x_ticks, 0) << what;
        // After 3000 notches out, the bounds still cover all 100 minutes of bars.
        EXPECT_LT(p.bounds.x0, 1'714'521'600.0);
        EXPECT_GT(p.bounds.x1, 1'714'521'600.0 + 100 * MINUTE);
    }
}

TEST(Plot, ALegendOfMoreEntriesThanFitScrollsWithEveryNameReachable) {
    Harness p;
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "search %02d", i);
        // Forty charts, too many legend lines to fit. Only the last has a bar 100 tall, which
        // lifts the y bounds.
        p.charts.push_back(chart(name, {1, i == 39 ? 100.0 : 2.0},
                                 rgba8(static_cast<std::uint8_t>(6 * i), 90, 200)));
    }
    p.h.frames(2, p.drawer());
    // The entries drawn: inside the plot, one a line, in the charts' order.
    const auto entries = [&] {
        std::vector<const test::DrawnText*> out;
        for (const test::DrawnText& t : p.h.texts()) {
            // rfind with position 0 is a prefix test: only legend entries start with "search ".
            if (t.text.rfind("search ", 0) == 0) {
                out.push_back(&t);
            }
        }
        return out;
    };
    const auto check_entries = [&](const std::string& what) {
        const auto shown = entries();
        // As many entries are drawn as the placement reports, each inside the plot and named in
        // order from legend_first, each below the one before with 0.01 of slack.
        EXPECT_EQ(shown.size(), p.placement.legend_rows) << what;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            EXPECT_GE(shown[k]->min.y, p.response.min.y) << what;
            EXPECT_LE(shown[k]->max.y, p.response.max.y) << what;
            EXPECT_LE(shown[k]->max.x, p.response.max.x) << what;
            char name[16];
            // %zu because legend_first + k is a size_t.
            std::snprintf(name, sizeof(name), "search %02zu", p.placement.legend_first + k);
            EXPECT_EQ(shown[k]->text, name) << what;
            if (k > 0) {
                EXPECT_GE(shown[k]->min.y, shown[k - 1]->max.y - 0.01f) << what << ": no overlap";
            }
        }
    };
    ASSERT_GE(p.placement.legend_rows, 5u);
    ASSERT_LT(p.placement.legend_rows, 40u);
    EXPECT_EQ(p.placement.legend_first, 0u);
    check_entries("at first");

    // The wheel over the legend scrolls it and leaves the view alone; every
    // name comes up on the way to the end, and no further.
    const PlotBounds view = p.bounds;
    // The wheel is turned with the pointer on the first entry.
    const ImVec2 over_legend = entries()[0]->center();
    p.h.move_mouse(over_legend);
    p.h.settle(p.drawer());
    std::set<std::string> seen;
    // 45 notches down is more than the 40 entries need. After each notch, the view's bounds must
    // still be automatic and unmoved.
    for (int step = 0; step < 45; ++step) {
        for (const auto* e : entries()) {
            seen.insert(e->text);
        }
        p.h.scroll(-1.0f);
        p.h.frame(p.drawer());
        check_entries("step " + std::to_string(step));
        EXPECT_TRUE(p.bounds.automatic);
        EXPECT_EQ(p.bounds.x0, view.x0);
    }
    EXPECT_EQ(seen.size(), 40u);
    // Scrolling stops with the last entry in the last row.
    EXPECT_EQ(p.placement.legend_first + p.placement.legend_rows, 40u);

    // A click on the last entry hides that chart, the tall one.
    EXPECT_GT(p.bounds.y1, 100.0);
    const test::DrawnText* last = p.h.find_text("search 39");
    ASSERT_NE(last, nullptr);
    // A click on an entry is not a plot click. It hides that chart, so the bar 100 tall stops
    // counting toward the y bounds.
    p.h.click(last->center());
    p.h.settle(p.drawer());
    p.h.frame(p.drawer());
    EXPECT_EQ(p.clicks, 0);
    EXPECT_LT(p.bounds.y1, 100.0);

    // Scrolled back up; the wheel beside the legend still zooms.
    p.h.scroll(60.0f);
    p.h.frame(p.drawer());
    EXPECT_EQ(p.placement.legend_first, 0u);
    p.h.move_mouse(p.at(90, 1.0));
    // The wheel at the plot point (90, 1) zooms the view, so the bounds stop being automatic.
    p.h.scroll(1.0f);
    p.h.settle(p.drawer());
    EXPECT_FALSE(p.bounds.automatic);
}

TEST(Plot, ALegendClickHidesThatChart) {
    Harness p;
    p.charts.push_back(chart("Errors", {2, 3}, rgba8(255, 0, 0)));
    p.charts.push_back(chart("Warnings", {1, 8}, rgba8(0, 0, 255)));
    p.h.frames(2, p.drawer());
    // Warnings has a bar 8 tall. Once it is hidden, only Errors, 3 at most, sets the bounds; a
    // second click brings the 8 back.
    EXPECT_GT(p.bounds.y1, 8.0);
    const test::DrawnText* entry = p.h.find_text("Warnings");
    ASSERT_NE(entry, nullptr) << p.h.all_text();
    p.h.click(entry->center());
    p.h.settle(p.drawer());
    p.h.frame(p.drawer());
    EXPECT_EQ(p.clicks, 0); // a legend click is no plot click
    EXPECT_LT(p.bounds.y1, 8.0);
    EXPECT_TRUE(p.h.has_text("Warnings")); // the entry stays, dimmed
    // The entry is looked up again in the latest frame's text rather than reusing `entry`.
    p.h.click(p.h.find_text("Warnings")->center());
    p.h.settle(p.drawer());
    p.h.frame(p.drawer());
    EXPECT_GT(p.bounds.y1, 8.0);
}

// Bars i * 60 for i < count, 40 wide, of height value(i).
BarChart minutes_chart(int count, const std::function<double(int)>& value) {
    // Bar i sits at i * MINUTE, from 0 on, unlike `chart`.
    std::vector<Bar> bars(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bars[static_cast<std::size_t>(i)].argument = i * MINUTE;
        bars[static_cast<std::size_t>(i)].value = value(i);
    }
    BarChart c("c", std::move(bars));
    c.color(rgba8(255, 0, 0)).width(40.0);
    return c;
}

TEST(PlotBars, NarrowBarsMergeIntoOneBarPerPixelColumnAndKeepThePeaks) {
    // 10,000 minutes on 1000 points: 0.07 points a bar.
    const BarChart c = minutes_chart(10'000, [](int i) { return i == 5000 ? 50 : i % 7 ? 1 : 0; });
    for (const float ppp : {1.0f, 2.0f}) {
        // ppp is pixels per point: at 2, there are 2000 pixel columns, each half a point wide.
        const PlotArea area{ImVec2(0, 0), ImVec2(1000, 160), PlotBounds{-30, 600'000, 0, 51}, ppp};
        std::vector<DrawnBar> drawn;
        append_drawn_bars(c, area, drawn);
        // At most one rectangle per pixel column, plus one; at least 900 * ppp, so nearly every
        // column is drawn.
        EXPECT_LE(drawn.size(), static_cast<std::size_t>(1000 * ppp) + 1) << ppp;
        EXPECT_GE(drawn.size(), static_cast<std::size_t>(900 * ppp)) << ppp;
        float highest = 160.0f;
        for (const DrawnBar& d : drawn) {
            EXPECT_FLOAT_EQ(d.max.x - d.min.x, 1.0f / ppp);
            // 160 is the screen y of value 0, the plot's bottom.
            EXPECT_FLOAT_EQ(d.max.y, 160.0f) << "every column starts at 0";
            highest = std::min(highest, d.min.y);
        }
        // The tallest rectangle reaches value 50: a merged column keeps its highest bar.
        EXPECT_FLOAT_EQ(highest, static_cast<float>(area.screen_y(50))) << "the peak stays";
        // The peak's column is the one its bar falls in.
        const double peak_x = area.screen_x(5000 * MINUTE) * ppp;
        const auto peak = std::find_if(drawn.begin(), drawn.end(),
                                       [&](const DrawnBar& d) { return d.min.y == highest; });
        EXPECT_EQ(std::floor(peak->min.x * ppp), std::floor(peak_x));
    }
}

TEST(PlotBars, WideBarsAreDrawnAsTheyAreZeroAndHiddenOnesNot) {
    // Bar i is i + 1 tall, except bar 3, which is 0.
    const BarChart c = minutes_chart(10, [](int i) { return i == 3 ? 0 : i + 1; });
    const PlotArea area{ImVec2(10, 0), ImVec2(610, 100), PlotBounds{-30, 300, 0, 10}, 1.0f};
    std::vector<DrawnBar> drawn;
    append_drawn_bars(c, area, drawn);
    // Bars 0..5 reach the plot (x up to 300, bar 5 with its left half), bar
    // 3 has no height, bars 6.. are off the plot.
    ASSERT_EQ(drawn.size(), 5u);
    // Bar 0 sits at 0 and is 40 wide, so it spans -20..20 and is 1 tall.
    EXPECT_FLOAT_EQ(drawn[0].min.x, static_cast<float>(area.screen_x(-20)));
    EXPECT_FLOAT_EQ(drawn[0].max.x, static_cast<float>(area.screen_x(20)));
    EXPECT_FLOAT_EQ(drawn[0].min.y, static_cast<float>(area.screen_y(1)));
    // drawn[3] is bar 4, since bar 3 is skipped; its left edge is 240 - 20.
    EXPECT_FLOAT_EQ(drawn[3].min.x, static_cast<float>(area.screen_x(4 * MINUTE - 20)));
}

TEST(PlotBars, FillsStayApartInAColumnAndTheLastDrawingIsKeptPerView) {
    // Fills alternate between none and blue, so neighbouring bars never share a style.
    std::vector<Bar> bars(1000);
    for (int i = 0; i < 1000; ++i) {
        bars[static_cast<std::size_t>(i)].argument = i * MINUTE;
        bars[static_cast<std::size_t>(i)].value = 1;
        bars[static_cast<std::size_t>(i)].fill = i % 2 ? rgba8(0, 0, 255) : std::optional<Color>{};
    }
    BarChart c("c", std::move(bars));
    c.color(rgba8(255, 0, 0)).width(40);
    // 60,000 s over 100 points is about ten bars a point, yet no two of them may merge.
    const PlotArea area{ImVec2(0, 0), ImVec2(100, 100), PlotBounds{0, 60'000, 0, 2}, 1.0f};
    const std::vector<DrawnBar>& drawn = drawn_bars(c, area);
    EXPECT_GE(drawn.size(), 1000u) << "alternating fills never merge";
    const std::size_t first = drawn.size();
    PlotArea zoomed = area;
    zoomed.bounds.x1 = 30'000;
    // Zooming to half the x range changes what is drawn. The same reference comes back, so `drawn`
    // now shows the new view, and the chart keeps a single drawing, redone for each view.
    EXPECT_NE(drawn_bars(c, zoomed).size(), first);
    EXPECT_EQ(&drawn_bars(c, zoomed), &drawn) << "one drawing kept per chart";
}

TEST(PlotBars, TheBarUnderAPointIsTheLastRealBarThere) {
    // Sorted and shuffled charts of bars of varied widths, some overlapping,
    // against a plain scan of every bar.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const bool shuffled : {false, true}) {
        std::vector<Bar> bars(2000);
        for (std::size_t i = 0; i < bars.size(); ++i) {
            bars[i].argument = static_cast<double>(i) * 10.0;
            bars[i].width = 4.0 + unit(rng) * 20.0;
            // Every fifth bar has no height. The scan skips such bars and, among overlapping bars,
            // keeps the last index that matches, in the order the chart holds them.
            bars[i].value = i % 5 == 0 ? 0.0 : unit(rng) * 10.0;
            bars[i].base = unit(rng) * 2.0;
        }
        if (shuffled) {
            std::shuffle(bars.begin(), bars.end(), rng);
        }
        const BarChart c("c", bars);
        for (int k = 0; k < 3000; ++k) {
            // Points reach 50 beyond the first bar and past the last, and up to 12 in y, above
            // every top (base under 2 plus value under 10).
            const PlotPoint p{unit(rng) * 20'000.0 - 50.0, unit(rng) * 12.0};
            std::optional<std::size_t> expected;
            for (std::size_t i = 0; i < bars.size(); ++i) {
                const Bar& b = bars[i];
                if (b.value > 0 && p.x >= b.argument - b.width * 0.5 &&
                    p.x <= b.argument + b.width * 0.5 && p.y >= b.base && p.y <= b.top()) {
                    expected = i;
                }
            }
            ASSERT_EQ(bar_at(c, p), expected) << shuffled << " at " << p.x << ", " << p.y;
        }
    }
}

// The layout and the drawing of `kept` are those of a chart made anew from
// its bars.
void expect_as_made_anew(const BarChart& kept, const PlotArea& area, const std::string& what) {
    // A chart made from the same name, bars and colour: the reference the kept chart must equal.
    BarChart fresh(kept.name(), kept.bars());
    fresh.color(kept.chart_color());
    const BarLayout& a = kept.layout();
    const BarLayout& b = fresh.layout();
    ASSERT_EQ(a.center, b.center) << what;
    ASSERT_EQ(a.half, b.half) << what;
    ASSERT_EQ(a.low, b.low) << what;
    ASSERT_EQ(a.high, b.high) << what;
    // The BarSummary part of the two layouts is compared with its own ==.
    ASSERT_TRUE(static_cast<const BarSummary&>(a) == static_cast<const BarSummary&>(b)) << what;
    ASSERT_EQ(a.style.size(), b.style.size()) << what;
    for (std::size_t i = 0; i < a.style.size(); ++i) {
        // Style indices may differ between the charts, so only whether a bar has a style and that
        // style's fill are compared.
        ASSERT_EQ(a.style[i] == BarLayout::NO_STYLE, b.style[i] == BarLayout::NO_STYLE) << what;
        if (a.style[i] != BarLayout::NO_STYLE) {
            ASSERT_TRUE(same_color(a.styles[a.style[i]].fill, b.styles[b.style[i]].fill)) << what;
        }
    }
    const std::vector<DrawnBar>& drawn = drawn_bars(kept, area);
    std::vector<DrawnBar> expected;
    append_drawn_bars(fresh, area, expected);
    ASSERT_EQ(drawn.size(), expected.size()) << what;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const DrawnBar& d = drawn[i];
        const DrawnBar& e = expected[i];
        // Rectangles must match exactly, edges, fill and first bar index alike.
        ASSERT_TRUE(d.min.x == e.min.x && d.min.y == e.min.y && d.max.x == e.max.x &&
                    d.max.y == e.max.y &&
                    same_color(a.styles[d.style].fill, b.styles[e.style].fill) &&
                    d.first_bar == e.first_bar)
            << what << ", rectangle " << i;
    }
}

TEST(PlotBars, ATailReplacedLaysOutAndDrawsAsAChartMadeAnew) {
    // Random tails, mostly near the end, of charts with narrow and wide bars
    // and runs of one fill, drawn on one view (the kept drawing is brought up
    // to date) and now and then on another.
    std::mt19937 rng(5);
    const Color fills[] = {rgba8(255, 0, 0), rgba8(0, 0, 255)};
    const auto bar_at_index = [&](std::size_t i, bool wide) {
        Bar b;
        // One bar in 50 moves 90 s earlier, before its predecessor's place, so the bars are not
        // always in order of x.
        b.argument = static_cast<double>(i) * MINUTE + (rng() % 50 == 0 ? -90.0 : 0.0);
        // Wide bars are 40 to 4039 s wide and overlap many neighbours.
        b.width = wide ? 40.0 + static_cast<double>(rng() % 4000) : 40.0;
        b.value = rng() % 4 == 0 ? 0.0 : static_cast<double>(rng() % 9);
        b.base = static_cast<double>(rng() % 3);
        if (rng() % 3 != 0) {
            b.fill = fills[rng() % 8 == 0 ? 1 : 0];
        }
        return b;
    };
    for (const bool wide : {false, true}) {
        std::vector<Bar> bars;
        for (std::size_t i = 0; i < 1500; ++i) {
            bars.push_back(bar_at_index(i, wide && i % 97 == 0));
        }
        BarChart kept("c", bars);
        kept.color(rgba8(0, 255, 0));
        PlotArea area{ImVec2(0, 0), ImVec2(700, 160), PlotBounds{-100, 1600 * MINUTE, 0, 12}, 2.0f};
        expect_as_made_anew(kept, area, "at first");
        for (int step = 0; step < 300; ++step) {
            const std::size_t n = kept.bars().size();
            const std::size_t back =
                rng() % 4 == 0 ? rng() % (n + 1) : rng() % std::min<std::size_t>(n + 1, 5);
            const std::size_t first = n - back;
            std::vector<Bar> tail;
            // The new tail has back bars plus 0 to 2, sometimes minus one, so a step can shrink
            // the chart by one or grow it by up to two.
            const std::size_t length = back + rng() % 3 - (back > 0 && rng() % 4 == 0 ? 1 : 0);
            for (std::size_t i = 0; i < length; ++i) {
                tail.push_back(bar_at_index(first + i, wide && rng() % 50 == 0));
            }
            // A copy made before keeps the bars and layout it had.
            const BarChart copy = kept;
            const std::vector<Bar> before = kept.bars();
            kept.replace_tail(first, tail);
            ASSERT_EQ(kept.bars().size(), first + tail.size());
            // One step in ten moves to a view 1 to 600 minutes wide starting in the first 1000
            // minutes, so the kept drawing must be redone for a new view as well as brought up to
            // date on the same one.
            if (rng() % 10 == 0) {
                area.bounds.x0 = static_cast<double>(rng() % 1000) * MINUTE;
                area.bounds.x1 = area.bounds.x0 + static_cast<double>(1 + rng() % 600) * MINUTE;
            }
            const std::string what = "step " + std::to_string(step) + (wide ? ", wide" : "");
            expect_as_made_anew(kept, area, what);
            ASSERT_EQ(copy.bars().size(), before.size());
            ASSERT_EQ(copy.layout().center.size(), before.size()) << what;
        }
    }
}

} // namespace
} // namespace merovan::gui
