// The timeline over a real search service fed through the line worker: the
// charts it builds (stacking, zero bars, colours, a search without hits), and
// in real ImGui frames the hover texts, the pointer label, clicks, drags, the
// empty state and the charts kept while nothing changes.
#include "tests/support/fed_store.h"
#include "views/log/timeline_view.h"
#include "views/log/timeline_view_rules.h"

#include "platform/gui/testing/headless_frame.h"

#include <fmt/chrono.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>

namespace merovan {
namespace {

using namespace std::chrono_literals;
using test::FedStore;
using test::make_search;

// 2024-03-05T10:41:00Z as a minute key.
constexpr std::int64_t AT_10_41 = 1709635260;

const Rgba RED{255, 0, 0, 255};
const Rgba BLUE{0, 0, 255, 255};

// At 10:41 two lines match "Errors" only, one matches both; at 10:42 one line
// matches nothing: counts 3 (Errors) and 1 (Fatal) at 10:41, none at 10:42.
std::vector<std::string> two_minutes() {
    return {"2024-03-05T10:41:05.000000000Z error one", "2024-03-05T10:41:10.000000000Z error two",
            "2024-03-05T10:41:20.000000000Z error fatal three",
            "2024-03-05T10:42:30.000000000Z all fine"};
}

const gui::BarChart* chart_named(const std::vector<gui::BarChart>& charts, const char* name) {
    for (const gui::BarChart& c : charts) {
        if (c.name() == name) {
            return &c;
        }
    }
    return nullptr;
}

TEST(TimelineCharts, StackInMapOrderWithABarForEveryMinute) {
    const SearchPtr errors = make_search("error", "Errors", RED);
    const SearchPtr fatal = make_search("fatal", "Fatal", BLUE);
    FedStore fed({errors, fatal});
    fed.add_lines(two_minutes());
    const auto state = fed.svc->read();
    const std::vector<gui::BarChart> charts = timeline_view::build_charts(*state);
    ASSERT_EQ(charts.size(), 2u);

    for (const gui::BarChart& c : charts) {
        ASSERT_EQ(c.bars().size(), 2u) << c.name();
        EXPECT_EQ(c.bars()[0].argument, static_cast<double>(AT_10_41));
        EXPECT_EQ(c.bars()[1].argument, static_cast<double>(AT_10_41 + 60));
        for (const gui::Bar& b : c.bars()) {
            EXPECT_EQ(b.width, 40.0);
        }
        // 10:42 holds a line but no match: height 0 and no colour of its own.
        EXPECT_EQ(c.bars()[1].value, 0.0);
        EXPECT_FALSE(c.bars()[1].fill.has_value());
    }
    const gui::BarChart* e = chart_named(charts, "Errors");
    const gui::BarChart* f = chart_named(charts, "Fatal");
    ASSERT_TRUE(e && f);
    EXPECT_EQ(e->bars()[0].value, 3.0);
    EXPECT_EQ(f->bars()[0].value, 1.0);
    EXPECT_TRUE(gui::same_color(e->chart_color(), gui::rgba8(255, 0, 0)));
    EXPECT_TRUE(gui::same_color(*e->bars()[0].fill, gui::rgba8(255, 0, 0)));
    EXPECT_TRUE(gui::same_color(f->chart_color(), gui::rgba8(0, 0, 255)));

    // The chart built second starts where the first one ends: the stack is
    // 4 high at 10:41 whichever came first.
    const gui::BarChart& lower = charts[0];
    const gui::BarChart& upper = charts[1];
    EXPECT_EQ(lower.bars()[0].base, 0.0);
    EXPECT_EQ(upper.bars()[0].base, lower.bars()[0].top());
    EXPECT_EQ(upper.bars()[0].top(), 4.0);

    // Hover texts take the chart's name and the bar's minute.
    const gui::Bar& bar = e->bars()[0];
    EXPECT_EQ(e->formatter()(bar, *e), "Errors: 3 (10:41 UTC)");
    EXPECT_EQ(f->formatter()(f->bars()[1], *f), "Fatal: 0 (10:42 UTC)");
}

TEST(TimelineCharts, TwoPlusThreeInOneMinuteStackToFive) {
    const SearchPtr a = make_search("a[12]", "A", RED);
    const SearchPtr b = make_search("b[123]", "B", BLUE);
    FedStore fed({a, b});
    fed.add_lines({"2024-03-05T10:41:01.000000000Z a1", "2024-03-05T10:41:02.000000000Z a2",
                   "2024-03-05T10:41:03.000000000Z b1", "2024-03-05T10:41:04.000000000Z b2",
                   "2024-03-05T10:41:05.000000000Z b3"});
    const auto state = fed.svc->read();
    const auto charts = timeline_view::build_charts(*state);
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[1].bars()[0].base, charts[0].bars()[0].value);
    EXPECT_EQ(charts[1].bars()[0].top(), 5.0);
}

TEST(TimelineCharts, ASearchWithoutHitsHasOnlyZeroBars) {
    FedStore fed;
    fed.add_lines(two_minutes());
    ASSERT_TRUE(fed.svc->search(std::nullopt, "nothing", "no such text", std::nullopt));
    fed.pump();
    const auto state = fed.svc->read();
    const auto charts = timeline_view::build_charts(*state);
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts[0].name(), "nothing");
    ASSERT_EQ(charts[0].bars().size(), 2u);
    for (const gui::Bar& b : charts[0].bars()) {
        EXPECT_EQ(b.value, 0.0);
    }
}

// The timeline alone in a window filling the display, without padding, so the
// plot spans (0, 2) to (width, 162).
class TimelineFrame : public ::testing::Test {
protected:
    void draw() {
        gui::test::draw_filling_display(
            "tab",
            [&] {
                {
                    const auto state = fed->svc->read();
                    clicked = timeline_view::show(*state, cache);
                }
                bounds = gui::plot_bounds("Timeline");
                placement = gui::plot_placement("Timeline");
            },
            gui::test::Padding::None);
        clicks += clicked ? 1 : 0;
        if (clicked) {
            last_click = clicked;
        }
    }
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    void settle() { h.settle(drawer()); }
    // The screen point of plot coordinates.
    ImVec2 at(double x, double y) const {
        const float fx = static_cast<float>((x - bounds.x0) / (bounds.x1 - bounds.x0));
        const float fy = static_cast<float>((y - bounds.y0) / (bounds.y1 - bounds.y0));
        return ImVec2(fx * h.display_size().x, 162.0f - fy * 160.0f);
    }

    gui::test::HeadlessFrame h{ImVec2(800, 400)};
    std::unique_ptr<FedStore> fed =
        std::make_unique<FedStore>(std::vector<SearchPtr>{make_search("error", "Errors", RED)});
    timeline_view::Cache cache;
    std::optional<UtcDateTime> clicked;
    std::optional<UtcDateTime> last_click;
    gui::PlotBounds bounds;
    gui::PlotPlacement placement;
    int clicks = 0;
};

TEST_F(TimelineFrame, WithoutCountsShowsTheEmptyTextsEvenWithSearches) {
    h.frames(2, drawer());
    EXPECT_TRUE(h.has_text("No data to display.")) << h.all_text();
    EXPECT_TRUE(h.has_text("Search results will be displayed here."));
    const auto* heading = h.find_text("No data to display.");
    const auto* label = h.find_text("Search results will be displayed here.");
    EXPECT_GT(heading->size, label->size) << "a heading above a label";
    EXPECT_LT(heading->min.y, label->min.y);
    EXPECT_NEAR(heading->center().x, 400.0f, 1.0f) << "centred";
    EXPECT_NEAR(label->center().x, 400.0f, 1.0f);
    h.click(label->center());
    settle();
    EXPECT_EQ(clicks, 0);

    // Lines that match nothing still bring no chart: the search has no counts yet.
    fed->add_lines({"2024-03-05T10:41:05.000000000Z all fine"});
    h.frame(drawer());
    EXPECT_TRUE(h.has_text("No data to display."));
}

TEST_F(TimelineFrame, HoverShowsTheBarOrTheTimeUnderThePointer) {
    fed->add_lines(two_minutes());
    h.frames(2, drawer());
    EXPECT_TRUE(h.has_text("Errors")) << "the legend names the chart\n" << h.all_text();
    EXPECT_FALSE(h.has_text("No data to display."));
    EXPECT_LE(bounds.y0, 0.0);
    EXPECT_GT(bounds.y1, 3.0) << "the bounds follow the data";

    h.move_mouse(at(AT_10_41, 1.5));
    settle();
    EXPECT_TRUE(h.has_text("Errors: 3 (10:41 UTC)")) << h.all_text();

    // Between the bars, at 10:41:37.8.
    h.move_mouse(at(AT_10_41 + 37.8, 1.5));
    settle();
    EXPECT_TRUE(h.has_text("10:41:37 UTC")) << h.all_text();
    EXPECT_FALSE(h.has_text("Errors: 3 (10:41 UTC)"));
}

TEST_F(TimelineFrame, ClickGivesTheUtcSecondUnderThePointerAndADragNothing) {
    // Lines in the first three minutes of 1970, so that x is small.
    fed->add_lines({"1970-01-01T00:00:05.000000000Z error", "1970-01-01T00:01:05.000000000Z ok",
                    "1970-01-01T00:02:05.000000000Z error"});
    h.frames(2, drawer());
    ASSERT_LT(bounds.x0, -0.5);
    ASSERT_GT(bounds.x1, 95.9);
    const double unit = (bounds.x1 - bounds.x0) / 800.0; // plot units per point

    h.click(at(95.9, 0.5));
    settle();
    ASSERT_EQ(clicks, 1);
    ASSERT_TRUE(last_click);
    // Within the pointer's resolution of x = 95.9, truncated to whole seconds.
    EXPECT_NEAR(static_cast<double>(last_click->time_since_epoch() / 1s), 95.0, unit + 1.0);
    EXPECT_EQ(last_click->time_since_epoch() % 1s, 0ns);

    h.click(at(-0.5 + unit / 4, 0.5));
    settle();
    ASSERT_EQ(clicks, 2);
    EXPECT_EQ(*last_click, UtcDateTime{0s});

    h.drag(at(60, 0.5), ImVec2(at(60, 0.5).x + 100, at(60, 0.5).y));
    settle();
    EXPECT_EQ(clicks, 2) << "a drag pans and gives nothing";
    EXPECT_FALSE(bounds.automatic);
}

TEST_F(TimelineFrame, ChartsAreKeptAndBroughtUpToDateInPart) {
    const SearchPtr errors = fed->svc->read()->searches()[0];
    fed->add_lines(two_minutes());
    h.frames(3, drawer());
    EXPECT_EQ(cache.builds(), 1u);
    EXPECT_EQ(cache.updates(), 0u);
    h.move_mouse(at(AT_10_41, 1.5));
    settle();
    EXPECT_EQ(cache.builds(), 1u) << "hovering changes nothing";
    EXPECT_EQ(cache.updates(), 0u);

    // New counts, a new name, a new colour and a new minute each change the
    // kept charts in part.
    fed->add_lines({"2024-03-05T10:41:30.000000000Z error four"});
    h.frame(drawer());
    EXPECT_EQ(cache.updates(), 1u);
    EXPECT_TRUE(h.has_text("Errors: 4 (10:41 UTC)")) << h.all_text();

    errors->set_name("Renamed");
    h.frame(drawer());
    EXPECT_EQ(cache.updates(), 2u);
    EXPECT_TRUE(h.has_text("Renamed")) << h.all_text();
    errors->set_color(BLUE);
    h.frame(drawer());
    EXPECT_EQ(cache.updates(), 3u);
    EXPECT_TRUE(gui::same_color(cache.charts()[0]->chart_color(), gui::rgba8(0, 0, 255)));
    EXPECT_TRUE(gui::same_color(*cache.charts()[0]->bars()[0].fill, gui::rgba8(0, 0, 255)));

    // A new minute without matches adds a bar position.
    fed->add_lines({"2024-03-05T10:50:00.000000000Z all fine"});
    h.frame(drawer());
    EXPECT_EQ(cache.updates(), 4u);
    EXPECT_EQ(cache.charts()[0]->bars().size(), 3u);
    EXPECT_GT(bounds.x1, static_cast<double>(AT_10_41 + 9 * 60));
    EXPECT_EQ(cache.builds(), 1u);

    // A search that comes or goes makes the charts anew.
    ASSERT_TRUE(fed->svc->search(std::nullopt, "fine", "fine", RED));
    fed->pump();
    h.frame(drawer());
    EXPECT_EQ(cache.builds(), 2u);
    EXPECT_EQ(cache.charts().size(), 2u);
    {
        auto state = fed->svc->write();
        state->remove_search(*errors);
    }
    h.frame(drawer());
    EXPECT_EQ(cache.builds(), 3u);
    ASSERT_EQ(cache.charts().size(), 1u);
    EXPECT_EQ(cache.charts()[0]->name(), "fine");

    // Another service (the tab's stream replaced) is never taken for the old one.
    fed = std::make_unique<FedStore>(std::vector<SearchPtr>{make_search("error", "Other", RED)});
    fed->add_lines(two_minutes());
    h.frame(drawer());
    EXPECT_EQ(cache.builds(), 4u);
    EXPECT_TRUE(h.has_text("Other"));
}

TEST_F(TimelineFrame, TenThousandMinutesHoverTheRealBars) {
    // One line a minute, every other one matching.
    std::vector<std::string> lines;
    for (int m = 0; m < 10'000; ++m) {
        const std::chrono::sys_seconds t{std::chrono::seconds{AT_10_41 + m * 60}};
        lines.push_back(
            fmt::format("{:%Y-%m-%dT%H:%M:%S}.000000000Z {}", t, m % 2 == 0 ? "error" : "fine"));
    }
    fed->add_lines(lines);
    h.frames(2, drawer());
    // Bars are a twentieth of a point wide and drawn merged per column; the
    // pointer (on whole points) still gets the text of the real bar it is
    // on, or the time where it is on none.
    bool on_bar = false;
    bool off_bar = false;
    for (float px = 200; px < 600 && !(on_bar && off_bar); px += 1) {
        const double x = bounds.x0 + (bounds.x1 - bounds.x0) * px / 800.0;
        const double m = std::round((x - static_cast<double>(AT_10_41)) / 60.0);
        const double key = static_cast<double>(AT_10_41) + m * 60.0;
        const bool hit = std::abs(x - key) < 19.0 && static_cast<std::int64_t>(m) % 2 == 0;
        const bool miss = std::abs(x - key) > 21.0;
        if ((hit && on_bar) || (miss && off_bar) || (!hit && !miss)) {
            continue;
        }
        h.move_mouse(ImVec2(px, at(0, 0.5).y));
        settle();
        if (hit) {
            on_bar = true;
            const std::string text =
                "Errors: 1 (" + hours_minutes_text(*datetime_from_plot_x(key)) + " UTC)";
            EXPECT_TRUE(h.has_text(text)) << text << "\n" << h.all_text().substr(0, 300);
        } else {
            off_bar = true;
            EXPECT_FALSE(h.find_text_containing("Errors: ")) << px;
            EXPECT_TRUE(h.has_text(timeline_pointer_label(x))) << h.all_text().substr(0, 300);
        }
    }
    EXPECT_TRUE(on_bar && off_bar);
}

TEST_F(TimelineFrame, ZoomingStopsAtASecondAndAtAThousandTimesTheData) {
    // Wheel steps one a frame at a bar near today's epoch seconds, at
    // several widths: 300 in, then 3000 out. Each frame ends with a few grid
    // lines; the view never gets narrower than a second nor wider than a
    // thousand times the data's bounds.
    fed->add_lines(two_minutes());
    for (const float width : {64.0f, 800.0f, 2500.0f}) {
        h.set_display_size(ImVec2(width, 400));
        h.double_click(ImVec2(width / 2, 80)); // back to the data's bounds
        settle();
        h.frame(drawer());
        ASSERT_TRUE(bounds.automatic);
        const double data = bounds.x1 - bounds.x0;
        const int most = static_cast<int>(width / 140.0f * 2.0f) + 2;
        h.move_mouse(at(AT_10_41 + 10, 1.0));
        settle();
        for (int step = 0; step < 3300; ++step) {
            h.scroll(step < 300 ? 1.0f : -1.0f);
            h.frame(drawer());
            const double span = bounds.x1 - bounds.x0;
            ASSERT_GE(span, 0.999) << width << ", step " << step;
            ASSERT_LE(span, data * gui::MAX_ZOOM_OUT * 1.001) << width << ", step " << step;
            ASSERT_GE(bounds.y1 - bounds.y0, 0.999) << width << ", step " << step;
            ASSERT_LE(placement.x_ticks, most) << width << ", step " << step;
            ASSERT_LE(placement.y_ticks, 10) << width << ", step " << step;
            if (step == 299) {
                // All the way in: one second across, the bar under the
                // pointer still found.
                EXPECT_NEAR(span, 1.0, 1e-6) << width;
                if (width >= 800) {
                    EXPECT_TRUE(h.has_text("Errors: 3 (10:41 UTC)")) << width << h.all_text();
                }
            }
        }
        EXPECT_NEAR(bounds.x1 - bounds.x0, data * gui::MAX_ZOOM_OUT, data) << width;
    }
}

TEST_F(TimelineFrame, FortySearchesKeepAReadableLegend) {
    // 40 searches with matches at 10:41, each name in the legend once it is
    // scrolled to; the entries shown stay inside the plot, one a row.
    std::vector<SearchPtr> searches;
    std::vector<std::string> lines;
    std::set<std::string> names;
    for (int i = 0; i < 40; ++i) {
        const std::string word = fmt::format("word{:02}", i);
        searches.push_back(make_search(word, "Search " + word, RED));
        names.insert("Search " + word);
        lines.push_back(fmt::format("2024-03-05T10:41:{:02}.000000000Z {}", i, word));
    }
    fed = std::make_unique<FedStore>(searches);
    fed->add_lines(lines);
    h.frames(2, drawer());
    ASSERT_LT(placement.legend_rows, 40u);
    ASSERT_GE(placement.legend_rows, 5u);
    const auto shown = [&] {
        std::vector<const gui::test::DrawnText*> out;
        for (const auto& t : h.texts()) {
            if (names.contains(t.text)) {
                out.push_back(&t);
            }
        }
        return out;
    };
    ASSERT_FALSE(shown().empty());
    h.move_mouse(shown()[0]->center());
    settle();
    std::set<std::string> seen;
    for (int step = 0; step < 40; ++step) {
        const auto entries = shown();
        ASSERT_EQ(entries.size(), placement.legend_rows) << step;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            EXPECT_GE(entries[k]->min.y, 2.0f);
            EXPECT_LE(entries[k]->max.y, 162.0f);
            EXPECT_LE(entries[k]->max.x, h.display_size().x);
            if (k > 0) {
                EXPECT_GE(entries[k]->min.y, entries[k - 1]->max.y - 0.01f) << "no overlap";
            }
            seen.insert(entries[k]->text);
        }
        h.scroll(-1.0f);
        h.frame(drawer());
    }
    EXPECT_EQ(seen, names);
    EXPECT_TRUE(bounds.automatic) << "the wheel over the legend scrolls it, not the view";
}

} // namespace
} // namespace merovan
