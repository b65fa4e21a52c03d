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
// The charts are kept from frame to frame (timeline_view_charts.h) and
// brought up to date with what changed in the search service: a frame after
// a batch of lines in the newest minute costs the bars of that minute, and a
// frame that changes nothing one pass over the bars.
//
//   timeline_view::Cache cache;                   // kept by the log tab
//   std::optional<UtcDateTime> clicked;
//   {
//       const auto state = search_svc->read();   // held for the whole call
//       clicked = timeline_view::show(*state, cache);
//   }
//   if (clicked) scroll_to(first_row_in_minute(store->read(), *clicked));

#include "kube_svc/search/search_svc.h"
#include "util/time.h"
#include "views/log/timeline_view_charts.h"

#include <optional>

namespace merovan::timeline_view {

// Draws the timeline in the current window (or, without any per-minute
// counts, a separator and "No data to display."); the UTC time clicked in
// this frame, if any. The caller holds the service's read lock.
std::optional<UtcDateTime> show(const SearchState& state, Cache& cache);

} // namespace merovan::timeline_view
