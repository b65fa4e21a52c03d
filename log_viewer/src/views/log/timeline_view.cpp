/*
 * Draws a search state's timeline. With no histograms it draws a placeholder and returns nothing.
 * Otherwise it refreshes the cache from the state and draws every cached chart as bars in one
 * plot. It records the pointer coordinate during drawing, so that a click can become a UTC time.
 */
#include "views/log/timeline_view.h"

#include "views/log/timeline_view_rules.h"

#include "platform/gui/widgets.h"

#include <imgui.h>

#include <string>

namespace merovan::timeline_view {

namespace {

constexpr float PLOT_HEIGHT = 160.0f;
// Zooming in stops at a second of time and one line.
constexpr gui::PlotPoint MIN_SPAN{1.0, 1.0};

} // namespace

std::optional<UtcDateTime> show(const SearchState& state, Cache& cache) {
    if (state.histograms().empty()) {
        ImGui::Separator();
        gui::centered_line("No data to display.", gui::TextStyle::Heading);
        gui::centered_line("Search results will be displayed here.");
        return std::nullopt;
    }
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2.0f);

    // Runs before show_plot, so the charts drawn match the state passed in this frame.
    cache.update(state);

    gui::PlotOptions options;
    options.height = PLOT_HEIGHT;
    options.legend = true;
    options.min_span = MIN_SPAN;
    options.label_formatter = [](const std::string&, gui::PlotPoint at) {
        return timeline_pointer_label(at.x);
    };
    std::optional<gui::PlotPoint> pointer;
    const gui::PlotResponse response = gui::show_plot("Timeline", options, [&](gui::PlotUi& ui) {
        for (const auto& chart : cache.charts()) {
            ui.bar_chart(chart);
        }
        // Set inside the draw callback and read once show_plot has returned.
        pointer = ui.pointer_coordinate();
    });
    if (response.clicked && pointer) {
        return datetime_from_plot_x(pointer->x);
    }
    return std::nullopt;
}

} // namespace merovan::timeline_view
