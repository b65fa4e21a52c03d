// The timeline's kept charts against charts made anew from the same search
// service, over random changes through the real line worker: lines in the
// newest minutes, in older minutes and in new minutes between them, searches
// taken in, removed, renamed and recoloured, and stretches in which the
// timeline does not look.
#include "tests/support/fed_store.h"
#include "views/log/timeline_view_charts.h"

#include "platform/gui/plot_bars.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace merovan {
namespace {

using test::FedStore;
using test::make_search;

// 2024-03-05T00:00:00Z.
constexpr std::int64_t DAY_START = 1709596800;

std::string line_at(std::int64_t minute, int second, const std::string& words) {
    const std::chrono::sys_seconds t{std::chrono::seconds{DAY_START + minute * 60 + second}};
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.000000000Z {}", t, words);
}

void expect_same_bars(const gui::BarChart& kept, const gui::BarChart& fresh,
                      const std::string& what) {
    ASSERT_EQ(kept.name(), fresh.name()) << what;
    ASSERT_TRUE(gui::same_color(kept.chart_color(), fresh.chart_color())) << what;
    ASSERT_EQ(kept.bars().size(), fresh.bars().size()) << what;
    for (std::size_t i = 0; i < kept.bars().size(); ++i) {
        const gui::Bar& a = kept.bars()[i];
        const gui::Bar& b = fresh.bars()[i];
        ASSERT_TRUE(a.argument == b.argument && a.value == b.value && a.base == b.base &&
                    a.width == b.width && a.fill.has_value() == b.fill.has_value() &&
                    (!a.fill || gui::same_color(*a.fill, *b.fill)))
            << what << ", bar " << i << " of " << kept.name();
    }
    if (!kept.bars().empty()) {
        const gui::Bar& last = kept.bars().back();
        ASSERT_EQ(kept.formatter()(last, kept), fresh.formatter()(fresh.bars().back(), fresh));
    }
}

// What the plot reads and draws of a kept chart equals that of a fresh one.
void expect_same_drawing(const gui::BarChart& kept, const gui::BarChart& fresh,
                         const gui::PlotArea& area, const std::string& what) {
    const gui::BarLayout& a = kept.layout();
    const gui::BarLayout& b = fresh.layout();
    ASSERT_EQ(a.low, b.low) << what;
    ASSERT_EQ(a.high, b.high) << what;
    ASSERT_TRUE(static_cast<const gui::BarSummary&>(a) == static_cast<const gui::BarSummary&>(b))
        << what;
    const std::vector<gui::DrawnBar>& drawn = gui::drawn_bars(kept, area);
    std::vector<gui::DrawnBar> expected;
    gui::append_drawn_bars(fresh, area, expected);
    ASSERT_EQ(drawn.size(), expected.size()) << what;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_TRUE(
            drawn[i].min.x == expected[i].min.x && drawn[i].min.y == expected[i].min.y &&
            drawn[i].max.x == expected[i].max.x && drawn[i].max.y == expected[i].max.y &&
            gui::same_color(a.styles[drawn[i].style].fill, b.styles[expected[i].style].fill))
            << what << ", rectangle " << i;
    }
}

TEST(TimelineCharts, KeptChartsMatchChartsMadeAnewOverRandomChanges) {
    std::mt19937 rng(3);
    const Rgba colors[] = {{200, 30, 30, 255}, {30, 30, 200, 255}, {30, 160, 30, 255}};
    FedStore fed(
        {make_search("alpha", "alpha", colors[0]), make_search("beta", "beta", colors[1])});
    const char* words[] = {"alpha", "beta", "gamma", "delta"};
    const auto random_words = [&] {
        std::string text = "x";
        for (const char* w : words) {
            if (rng() % 3 == 0) {
                text += std::string(" ") + w;
            }
        }
        return text;
    };
    // History on every other minute of 700, so that later lines can fill
    // holes between minutes.
    std::int64_t newest = 0;
    {
        std::vector<std::string> lines;
        for (; newest < 700; newest += 2) {
            lines.push_back(line_at(newest, 1, random_words()));
        }
        fed.add_lines(lines);
    }
    timeline_view::Cache cache;
    // A view over all minutes, as the plot's bounds that follow the data.
    const gui::PlotArea area{ImVec2(0, 0), ImVec2(900, 160),
                             gui::PlotBounds{static_cast<double>(DAY_START) - 60,
                                             static_cast<double>(DAY_START + 1000 * 60), 0, 30},
                             1.0f};
    int added = 0;
    for (int step = 0; step < 400; ++step) {
        const unsigned kind = rng() % 100;
        std::vector<std::string> lines;
        if (kind < 65) {
            // Lines in the newest minutes, as a live stream brings them.
            for (unsigned i = 0, n = 1 + rng() % 30; i < n; ++i) {
                const std::int64_t m = newest - static_cast<std::int64_t>(rng() % 2);
                lines.push_back(line_at(m, static_cast<int>(rng() % 60), random_words()));
            }
        } else if (kind < 75) {
            // An older minute, one that holds lines or a hole between them.
            lines.push_back(
                line_at(static_cast<std::int64_t>(rng() % static_cast<unsigned>(newest)), 5,
                        random_words()));
            lines.push_back("no timestamp " + random_words());
        } else if (kind < 82) {
            newest += 1 + static_cast<std::int64_t>(rng() % 3);
            lines.push_back(line_at(newest, 0, random_words()));
        } else if (kind < 86) {
            const auto state = fed.svc->read();
            if (!state->searches().empty()) {
                const SearchPtr& s = state->searches()[rng() % state->searches().size()];
                s->set_name(s->name() + "'");
            }
        } else if (kind < 90) {
            const auto state = fed.svc->read();
            if (!state->searches().empty()) {
                state->searches()[rng() % state->searches().size()]->set_color(colors[rng() % 3]);
            }
        } else if (kind < 94) {
            const std::string pattern = words[rng() % 4];
            ASSERT_TRUE(fed.svc->search(std::nullopt, "new " + std::to_string(added++), pattern,
                                        colors[rng() % 3]));
            fed.pump();
        } else if (kind < 97) {
            auto state = fed.svc->write();
            if (state->searches().size() > 1) {
                const SearchPtr s = state->searches()[rng() % state->searches().size()];
                state->remove_search(*s);
            }
        }
        if (!lines.empty()) {
            fed.add_lines(lines, "pod-" + std::to_string(rng() % 3));
        }
        // Now and then the timeline is not shown for a while.
        if (rng() % 8 == 0) {
            continue;
        }
        const auto state = fed.svc->read();
        cache.update(*state);
        const std::vector<gui::BarChart> fresh = timeline_view::build_charts(*state);
        const std::string what = "step " + std::to_string(step);
        ASSERT_EQ(cache.charts().size(), fresh.size()) << what;
        for (std::size_t j = 0; j < fresh.size(); ++j) {
            expect_same_bars(*cache.charts()[j], fresh[j], what);
            expect_same_drawing(*cache.charts()[j], fresh[j], area, what);
        }
    }
    // Most looks brought the charts up to date in part.
    EXPECT_GT(cache.updates(), 3 * cache.builds());
    EXPECT_GT(cache.builds(), 5u);
}

} // namespace
} // namespace merovan
