/*
 * Turns the search service's per-minute counts into one stacked bar chart per search, draws them
 * in a plot and returns the time of a click. build_charts does the building; show first gathers
 * each search's id, name and colour. It rebuilds the charts only when the state object, its
 * revision or those sources differ from what Cache holds, and hands the cached charts to the plot
 * on every frame.
 */
#include "timeline_view.h"

#include "components/log_data_table_draw.h"
#include "timeline_view_rules.h"

#include "platform/gui/widgets.h"

#include <imgui.h>

#include <cstdint>
#include <string>
#include <utility>

namespace merovan::timeline_view {

namespace {

// Every bar is 40 seconds wide, so neighbouring minutes leave 20 seconds of gap.
constexpr double BAR_WIDTH = 40.0;
constexpr float PLOT_HEIGHT = 160.0f;

gui::Color plot_color(Rgba color) {
    // The colour goes through its 32-bit ImGui form into the float components the plot takes.
    return ImGui::ColorConvertU32ToFloat4(to_im_color(color));
}

} // namespace

std::vector<gui::BarChart> build_charts(const SearchState& state) {
    // The set keeps its keys ascending already.
    const std::vector<std::int64_t> keys(state.minutes().begin(), state.minutes().end());
    std::vector<gui::BarChart> charts;
    charts.reserve(state.histograms().size());
    std::vector<const gui::BarChart*> below;
    for (const auto& [search, counts] : state.histograms()) {
        std::string name = search->name();
        const gui::Color color = plot_color(search->color());

        // Bars carry no name of their own (a copy per bar and frame would cost
        // more than the rest of the bar): the hover text takes the chart's.
        std::vector<gui::Bar> bars(keys.size());
        // One iterator walks each search's counts alongside the ascending minutes, a single-pass
        // merge that relies on the counts also being ordered by minute; a minute with no count
        // keeps the bar's default value and fill.
        auto count = counts.begin();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            gui::Bar& bar = bars[i];
            bar.argument = static_cast<double>(keys[i]);
            while (count != counts.end() && count->first < keys[i]) {
                ++count;
            }
            if (count != counts.end() && count->first == keys[i]) {
                bar.value = count->second;
                bar.fill = color;
            }
        }

        gui::BarChart chart(std::move(name), std::move(bars));
        chart.color(color).width(BAR_WIDTH).element_formatter(
            [](const gui::Bar& bar, const gui::BarChart& of) {
                return timeline_hover_text(of.name(), bar.value, bar.argument);
            });
        // Each chart stacks on every chart added before it, so the third search's bars sit on top
        // of the first two.
        chart.stack_on(below);
        charts.push_back(std::move(chart));
        below.push_back(&charts.back()); // stable: the vector was reserved
    }
    return charts;
}

std::optional<UtcDateTime> show(const SearchState& state, Cache& cache) {
    if (state.histograms().empty()) {
        ImGui::Separator();
        gui::centered_line("No data to display.", gui::TextStyle::Heading);
        gui::centered_line("Search results will be displayed here.");
        return std::nullopt;
    }
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2.0f);

    // Name, then colour, of each search, each under the search's own lock.
    std::vector<Cache::Source> sources;
    sources.reserve(state.histograms().size());
    for (const auto& entry : state.histograms()) {
        const SearchPtr& search = entry.first;
        std::string name = search->name();
        sources.push_back(Cache::Source{search->id, std::move(name), search->color()});
    }
    // A search that is renamed, recoloured, added, removed or reordered changes sources, so it
    // forces a rebuild even when the revision stays the same.
    if (cache.state_ != &state || cache.revision_ != state.revision() ||
        cache.sources_ != sources) {
        cache.charts_.clear();
        for (gui::BarChart& chart : build_charts(state)) {
            cache.charts_.push_back(std::make_shared<const gui::BarChart>(std::move(chart)));
        }
        cache.state_ = &state;
        cache.revision_ = state.revision();
        cache.sources_ = std::move(sources);
        ++cache.builds_;
    }

    gui::PlotOptions options;
    options.height = PLOT_HEIGHT;
    options.legend = true;
    // Off the bars, the label shows only the time under the pointer; the series name is ignored.
    options.label_formatter = [](const std::string&, gui::PlotPoint at) {
        return timeline_pointer_label(at.x);
    };
    std::optional<gui::PlotPoint> pointer;
    const gui::PlotResponse response = gui::show_plot("Timeline", options, [&](gui::PlotUi& ui) {
        for (const auto& chart : cache.charts_) {
            ui.bar_chart(chart);
        }
        // Read inside the callback while the plot is current; it is used afterwards only when the
        // plot reports a click.
        pointer = ui.pointer_coordinate();
    });
    if (response.clicked && pointer) {
        return datetime_from_plot_x(pointer->x);
    }
    return std::nullopt;
}

} // namespace merovan::timeline_view
