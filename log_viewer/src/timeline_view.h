#pragma once
// A log tab's timeline: per search that has per-minute counts, one bar chart
// with a bar for every minute that holds parsed lines (the search's matches
// in that minute, 0 where it has none), 40 seconds wide and centred on the
// minute, the charts stacked on each other in a plot 160 points high with a
// legend. Hovering a bar shows "Errors: 3 (10:41 UTC)", elsewhere over the
// plot the time under the pointer ("10:41:37 UTC"); dragging pans, the wheel
// zooms, a double click brings back the bounds that follow the data. A click
// (not a drag) gives the UTC time under the pointer, whole seconds.
//
// The charts are built from the search service; what was built is kept for
// the next frame only while nothing it was built from has changed (the
// service's revision, and each search's name and colour, read every frame),
// so a frame that changes nothing costs one pass over the bars instead of a
// walk over every per-minute map.
//
//   timeline_view::Cache cache;                   // kept by the log tab
//   std::optional<UtcDateTime> clicked;
//   {
//       const auto state = search_svc->read();   // held for the whole call
//       clicked = timeline_view::show(*state, cache);
//   }
//   if (clicked) scroll_to(first_row_in_minute(store->read(), *clicked));

#include "kube_svc/search/search_svc.h"
#include "platform/gui/plot.h"
#include "util/time.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace merovan::timeline_view {

// The timeline's charts, in the order its plot adds them: one per search of
// `histograms` (in that map's order), each stacked on all charts before it.
// Needs no frame.
std::vector<gui::BarChart> build_charts(const SearchState& state);

// The charts of the last frame and what they were built from.
class Cache {
public:
    // How often the charts were built (for tests).
    std::uint64_t builds() const { return builds_; }

private:
    friend std::optional<UtcDateTime> show(const SearchState& state, Cache& cache);
    struct Source {
        boost::uuids::uuid id;
        std::string name;
        Rgba color;
        friend bool operator==(const Source&, const Source&) = default;
    };
    const SearchState* state_ = nullptr;
    std::uint64_t revision_ = 0;
    std::vector<Source> sources_;
    std::vector<std::shared_ptr<const gui::BarChart>> charts_;
    std::uint64_t builds_ = 0;
};

// Draws the timeline in the current window (or, without any per-minute
// counts, a separator and "No data to display."); the UTC time clicked in
// this frame, if any. The caller holds the service's read lock.
std::optional<UtcDateTime> show(const SearchState& state, Cache& cache);

} // namespace merovan::timeline_view
