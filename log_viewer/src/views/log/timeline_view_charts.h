#pragma once
// The timeline's bar charts: per search of `histograms` (in that map's
// order), a bar for every minute of `minutes` with the search's count there
// (0 without one), 40 seconds wide, each chart stacked on all charts before
// it (running sums of the counts below). build_charts makes them from
// scratch; Cache keeps them from frame to frame and brings them up to date
// with what changed since it last looked:
//
// - another service, or searches with counts that came, went or moved in
//   the map's order: all charts are built anew;
// - minutes or counts changed from some minute on (the service tells the
//   lowest one since a revision): every chart's bars from that minute on
//   are made again, the bars before it stay;
// - a search renamed or recoloured: that chart alone, its bars as they are.
//
// So a batch of lines in the newest minutes costs the bars of those minutes
// in each chart, not every bar of every chart.
//
//   timeline_view::Cache cache;                 // kept by the log tab
//   cache.update(*search_svc->read());          // the read lock held
//   for (const auto& chart : cache.charts()) plot.bar_chart(chart);

#include "kube_svc/search/search_svc.h"
#include "platform/gui/plot.h"
#include "types/rgba.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace merovan::timeline_view {

// The timeline's charts, in the order its plot adds them, made from scratch.
// Needs no frame.
std::vector<gui::BarChart> build_charts(const SearchState& state);

// The charts of the last frame and what they were made from.
class Cache {
public:
    // Brings the charts up to date with `state`, whose read lock the caller
    // holds: reads each search's name, then its colour, under the search's
    // own lock, and changes only what differs.
    void update(const SearchState& state);

    const std::vector<std::shared_ptr<gui::BarChart>>& charts() const { return charts_; }
    // How often the charts were made from scratch, and how often brought up
    // to date in part (for tests).
    std::uint64_t builds() const { return builds_; }
    std::uint64_t updates() const { return updates_; }

    // What a chart was made from besides the counts.
    struct Source {
        boost::uuids::uuid id;
        std::string name;
        Rgba color;
    };

private:
    void build(const SearchState& state, std::vector<Source> sources);
    void update_from(const SearchState& state, std::int64_t minute);

    const SearchState* state_ = nullptr;
    std::uint64_t revision_ = 0;
    std::vector<std::int64_t> keys_; // `minutes`, ascending
    std::vector<Source> sources_;    // per chart
    std::vector<std::shared_ptr<gui::BarChart>> charts_;
    std::uint64_t builds_ = 0;
    std::uint64_t updates_ = 0;
};

} // namespace merovan::timeline_view
