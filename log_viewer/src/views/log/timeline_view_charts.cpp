#include "views/log/timeline_view_charts.h"

#include "components/log_data_table_draw.h"
#include "views/log/timeline_view_rules.h"

#include <imgui.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace merovan::timeline_view {

namespace {

// Every bar is 40 seconds wide, so neighbouring minutes leave 20 seconds of gap.
constexpr double BAR_WIDTH = 40.0;

gui::Color plot_color(Rgba color) {
    return ImGui::ColorConvertU32ToFloat4(to_im_color(color));
}

// Name, then colour, of each search of `histograms`, each under the search's
// own lock, in the map's order.
std::vector<Cache::Source> read_sources(const SearchState& state) {
    std::vector<Cache::Source> sources;
    sources.reserve(state.histograms().size());
    for (const auto& entry : state.histograms()) {
        const SearchPtr& search = entry.first;
        std::string name = search->name();
        sources.push_back(Cache::Source{search->id, std::move(name), search->color()});
    }
    return sources;
}

bool same_searches(const std::vector<Cache::Source>& a, const std::vector<Cache::Source>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Cache::Source& x, const Cache::Source& y) { return x.id == y.id; });
}

bool same_look(const Cache::Source& a, const Cache::Source& b) {
    return a.name == b.name && a.color == b.color;
}

// The first count at or after `key`, of which at most `after` follow: from
// the end when they are few (a change in the newest minutes).
MinuteCounts::const_iterator counts_from(const MinuteCounts& counts, std::int64_t key,
                                         std::size_t after) {
    if (after > 32) {
        return counts.lower_bound(key);
    }
    auto it = counts.end();
    while (it != counts.begin() && std::prev(it)->first >= key) {
        --it;
    }
    return it;
}

// The bars of one chart for keys[first...]: at each key its count (0 and no
// colour of its own where it has none), starting on `tops`, the top of the
// charts below at that key, which it then raises by its counts.
std::vector<gui::Bar> chart_bars(const std::vector<std::int64_t>& keys, std::size_t first,
                                 const MinuteCounts& counts, gui::Color color,
                                 std::vector<double>& tops) {
    std::vector<gui::Bar> bars(keys.size() - first);
    if (bars.empty()) {
        return bars;
    }
    auto count = counts_from(counts, keys[first], bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const std::int64_t key = keys[first + i];
        gui::Bar& bar = bars[i];
        bar.argument = static_cast<double>(key);
        bar.width = BAR_WIDTH;
        while (count != counts.end() && count->first < key) {
            ++count;
        }
        if (count != counts.end() && count->first == key) {
            bar.value = count->second;
            bar.fill = color;
        }
        // Counts are never negative, so the highest top below is the sum.
        bar.base = tops[i];
        tops[i] += bar.value;
    }
    return bars;
}

// A chart of `bars` named and coloured after `source`. Bars carry no name of
// their own (a copy per bar would cost more than the rest of the bar): the
// hover text takes the chart's.
gui::BarChart make_chart(const Cache::Source& source, std::vector<gui::Bar> bars) {
    gui::BarChart chart(source.name, std::move(bars));
    chart.color(plot_color(source.color))
        .element_formatter([](const gui::Bar& bar, const gui::BarChart& of) {
            return timeline_hover_text(of.name(), bar.value, bar.argument);
        });
    return chart;
}

// Every chart from scratch, given the searches' names and colours.
std::vector<gui::BarChart> make_charts(const SearchState& state,
                                       const std::vector<Cache::Source>& sources,
                                       const std::vector<std::int64_t>& keys) {
    std::vector<gui::BarChart> charts;
    charts.reserve(sources.size());
    std::vector<double> tops(keys.size(), 0.0);
    std::size_t j = 0;
    for (const auto& entry : state.histograms()) {
        const Cache::Source& source = sources[j++];
        charts.push_back(
            make_chart(source, chart_bars(keys, 0, entry.second, plot_color(source.color), tops)));
    }
    return charts;
}

std::vector<std::int64_t> sorted_keys(const SearchState& state) {
    // The set keeps its keys ascending already.
    return {state.minutes().begin(), state.minutes().end()};
}

} // namespace

std::vector<gui::BarChart> build_charts(const SearchState& state) {
    return make_charts(state, read_sources(state), sorted_keys(state));
}

void Cache::update(const SearchState& state) {
    std::vector<Source> sources = read_sources(state);
    if (state_ != &state || state.revision() < revision_ || !same_searches(sources_, sources)) {
        build(state, std::move(sources));
        return;
    }
    // A renamed or recoloured search: its chart again from its own bars,
    // their heights and bases as they are.
    for (std::size_t j = 0; j < sources.size(); ++j) {
        if (same_look(sources[j], sources_[j])) {
            continue;
        }
        sources_[j] = std::move(sources[j]);
        std::vector<gui::Bar> bars = charts_[j]->bars();
        const gui::Color color = plot_color(sources_[j].color);
        for (gui::Bar& bar : bars) {
            if (bar.fill) {
                bar.fill = color;
            }
        }
        charts_[j] = std::make_shared<gui::BarChart>(make_chart(sources_[j], std::move(bars)));
        ++updates_;
    }
    if (state.revision() == revision_) {
        return;
    }
    const auto from = state.lowest_change_since(revision_);
    if (from == MinuteChanges::EVERY_MINUTE) {
        build(state, sources_);
        return;
    }
    if (from) {
        update_from(state, *from);
    }
    revision_ = state.revision();
}

void Cache::build(const SearchState& state, std::vector<Source> sources) {
    keys_ = sorted_keys(state);
    charts_.clear();
    for (gui::BarChart& chart : make_charts(state, sources, keys_)) {
        charts_.push_back(std::make_shared<gui::BarChart>(std::move(chart)));
    }
    sources_ = std::move(sources);
    state_ = &state;
    revision_ = state.revision();
    ++builds_;
}

void Cache::update_from(const SearchState& state, std::int64_t minute) {
    const auto first = static_cast<std::size_t>(
        std::lower_bound(keys_.begin(), keys_.end(), minute) - keys_.begin());
    keys_.resize(first);
    keys_.insert(keys_.end(), state.minutes().lower_bound(minute), state.minutes().end());
    std::vector<double> tops(keys_.size() - first, 0.0);
    std::size_t j = 0;
    for (const auto& entry : state.histograms()) {
        const gui::Color color = plot_color(sources_[j].color);
        charts_[j]->replace_tail(first, chart_bars(keys_, first, entry.second, color, tops));
        ++j;
    }
    ++updates_;
}

} // namespace merovan::timeline_view
