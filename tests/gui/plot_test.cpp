#include "platform/gui/plot.h"
#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdio>

namespace merovan::gui {
namespace {

constexpr double kMinute = 60.0;

BarChart chart(std::string name, std::vector<double> counts, Color color) {
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        Bar bar;
        bar.argument = static_cast<double>(i + 1) * kMinute;
        bar.value = counts[i];
        bar.name = name;
        if (counts[i] > 0) {
            bar.fill = color;
        }
        bars.push_back(bar);
    }
    BarChart c(std::move(name), std::move(bars));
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
    c.stack_on(below);
    EXPECT_DOUBLE_EQ(c.bars()[0].base, 3.0);
    EXPECT_DOUBLE_EQ(c.bars()[1].base, 4.0);
    EXPECT_DOUBLE_EQ(c.bars()[2].base, 1.0); // only a has a third bar
    BarChart d = chart("d", {3}, rgba8(1, 1, 1));
    const BarChart* only_a[] = {&a};
    d.stack_on(only_a);
    EXPECT_DOUBLE_EQ(d.bars()[0].top(), 5.0);
}

struct Harness {
    test::HeadlessFrame h{{800, 400}};
    std::vector<BarChart> charts;
    PlotResponse response;
    std::optional<PlotPoint> pointer_in_build;
    PlotBounds bounds;
    int clicks = 0;

    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleVar();
        PlotOptions options;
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
        bounds = plot_bounds("Timeline");
        ImGui::End();
    }
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    // The screen point of plot coordinates (x, y) with the current bounds.
    ImVec2 at(double x, double y) const {
        const float fx = static_cast<float>((x - bounds.x0) / (bounds.x1 - bounds.x0));
        const float fy = static_cast<float>((y - bounds.y0) / (bounds.y1 - bounds.y0));
        return ImVec2(response.min.x + fx * (response.max.x - response.min.x),
                      response.max.y - fy * (response.max.y - response.min.y));
    }
};

TEST(Plot, IsAsHighAsAskedAndAsWideAsTheFreeSpace) {
    Harness p;
    p.h.frames(2, p.drawer());
    EXPECT_FLOAT_EQ(p.response.max.y - p.response.min.y, 160.0f);
    EXPECT_FLOAT_EQ(p.response.max.x - p.response.min.x, 800.0f);
}

TEST(Plot, BoundsFollowTheDataUntilTheUserMovesTheView) {
    Harness p;
    p.charts.push_back(chart("Errors", {2, 3}, rgba8(255, 0, 0)));
    p.h.frames(2, p.drawer());
    EXPECT_TRUE(p.bounds.automatic);
    EXPECT_LT(p.bounds.x0, 60.0 - 20.0);
    EXPECT_GT(p.bounds.x1, 120.0 + 20.0);
    EXPECT_LE(p.bounds.y0, 0.0);
    EXPECT_GT(p.bounds.y1, 3.0);

    p.charts[0] = chart("Errors", {2, 3, 9}, rgba8(255, 0, 0));
    p.h.frame(p.drawer());
    EXPECT_GT(p.bounds.x1, 180.0 + 20.0);
    EXPECT_GT(p.bounds.y1, 9.0);

    // A drag pans, is no click, and the bounds stop following.
    const PlotBounds before = p.bounds;
    p.h.drag(p.at(120, 1), ImVec2(p.at(120, 1).x - 200, p.at(120, 1).y));
    p.h.settle(p.drawer());
    EXPECT_EQ(p.clicks, 0);
    EXPECT_FALSE(p.bounds.automatic);
    EXPECT_GT(p.bounds.x0, before.x0);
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
    p.h.click(p.at(95.9, 1.0));
    p.h.settle(p.drawer());
    EXPECT_EQ(p.clicks, 1);
    ASSERT_TRUE(p.pointer_in_build.has_value());
    EXPECT_NEAR(p.pointer_in_build->x, 95.9, (p.bounds.x1 - p.bounds.x0) / 800.0);
    ASSERT_TRUE(p.response.pointer.has_value());
    EXPECT_NEAR(p.response.pointer->y, 1.0, (p.bounds.y1 - p.bounds.y0) / 160.0);
    p.h.mouse_leave();
    p.h.settle(p.drawer());
    EXPECT_FALSE(p.pointer_in_build.has_value());
}

TEST(Plot, HoverShowsTheBarsTextOrThePointerLabel) {
    Harness p;
    p.charts.push_back(chart("Errors", {2, 3}, rgba8(255, 0, 0)));
    p.h.frames(2, p.drawer());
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
    EXPECT_NEAR(p.at(120, 2).x, pointer.x, 1.0f); // the point under the pointer stays
}

TEST(Plot, ALegendClickHidesThatChart) {
    Harness p;
    p.charts.push_back(chart("Errors", {2, 3}, rgba8(255, 0, 0)));
    p.charts.push_back(chart("Warnings", {1, 8}, rgba8(0, 0, 255)));
    p.h.frames(2, p.drawer());
    EXPECT_GT(p.bounds.y1, 8.0);
    const test::DrawnText* entry = p.h.find_text("Warnings");
    ASSERT_NE(entry, nullptr) << p.h.all_text();
    p.h.click(entry->center());
    p.h.settle(p.drawer());
    p.h.frame(p.drawer());
    EXPECT_EQ(p.clicks, 0); // a legend click is no plot click
    EXPECT_LT(p.bounds.y1, 8.0);
    EXPECT_TRUE(p.h.has_text("Warnings")); // the entry stays, dimmed
    p.h.click(p.h.find_text("Warnings")->center());
    p.h.settle(p.drawer());
    p.h.frame(p.drawer());
    EXPECT_GT(p.bounds.y1, 8.0);
}

} // namespace
} // namespace merovan::gui
