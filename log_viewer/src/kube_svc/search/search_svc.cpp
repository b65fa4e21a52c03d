/*
 * Implements the tab's search state and service. Every change to minutes or counts raises
 * revision_ and notes its minute in changes_. Every change to the search list raises generation_.
 * Together these let readers tell that what they built is stale. The service seeds the state,
 * hands out its single Worker, and only sends new searches and stop requests to the worker's
 * queue.
 */
#include "kube_svc/search/search_svc.h"

#include "platform/base/check.h"
#include "platform/logging/log.h"
#include "util/colors.h"

#include <algorithm>
#include <utility>

namespace merovan {

namespace {

const logging::Logger log{"merovan::kube_svc"};

template <class Map>
auto* find_entry(Map& map, const Search& search) {
    // Finding by a Search works because SearchIdHash and SearchIdEq are transparent, so no
    // SearchPtr is made for the lookup.
    const auto it = map.find(search);
    return it == map.end() ? nullptr : &it->second;
}

template <class Map>
void erase_entry(Map& map, const Search& search) {
    if (const auto it = map.find(search); it != map.end()) {
        map.erase(it);
    }
}

} // namespace

const SearchResults* SearchState::results(const Search& search) const {
    return find_entry(results_, search);
}

const MinuteCounts* SearchState::histogram(const Search& search) const {
    return find_entry(histograms_, search);
}

void SearchState::remove_search(const Search& search) {
    erase_entry(results_, search);
    const auto it = std::find_if(searches_.begin(), searches_.end(), [&](const SearchPtr& s) {
        // Only the first element with this address or id goes; later duplicates of the id stay.
        return s.get() == &search || s->id == search.id;
    });
    if (it != searches_.end()) {
        searches_.erase(it);
        ++generation_;
    }
    ++revision_;
    if (const auto h = histograms_.find(search); h != histograms_.end()) {
        histograms_.erase(h);
        // Dropping a whole count map may touch any minute, hence EVERY_MINUTE.
        changes_.note(revision_, MinuteChanges::EVERY_MINUTE);
    }
}

bool SearchWorkerState::contains(const Search& search) const {
    return std::any_of(searches_.begin(), searches_.end(),
                       [&](const SearchPtr& s) { return s->id == search.id; });
}

SearchResults& SearchWorkerState::results_entry(const SearchPtr& search) {
    return results_.try_emplace(search).first->second;
}

std::int32_t& SearchWorkerState::minute_count(const SearchPtr& search, std::int64_t minute) {
    // The change is noted before the reference is returned, because the caller changes the count
    // afterwards under the same write hold.
    ++revision_;
    changes_.note(revision_, minute);
    return histograms_.try_emplace(search).first->second.try_emplace(minute, 0).first->second;
}

void SearchWorkerState::add_minute(std::int64_t minute) {
    // A minute already known changes nothing, so revision_ stays put.
    if (minutes_.insert(minute).second) {
        ++revision_;
        changes_.note(revision_, minute);
    }
}

void SearchWorkerState::set_histogram(const SearchPtr& search, MinuteCounts counts) {
    histograms_.insert_or_assign(search, std::move(counts));
    ++revision_;
    changes_.note(revision_, MinuteChanges::EVERY_MINUTE);
}

void SearchWorkerState::take_in(const SearchPtr& search, SearchResults results) {
    // An id already present is appended again, and generation_ rises either way.
    searches_.push_back(search);
    ++generation_;
    results_.insert_or_assign(search, std::move(results));
}

SearchSvc::SearchSvc(std::vector<SearchPtr> searches, WorkSender sender)
    : sender_(std::move(sender)) {
    for (const auto& s : searches) {
        // Each initial search gets an empty result list, so results() finds an entry before any
        // line has matched.
        state_.results_.try_emplace(s);
    }
    state_.searches_ = std::move(searches);
}

SearchSvc::Worker SearchSvc::worker() {
    // A null claim means worker_out_ is already raised by a live Worker.
    SoleClaim claim = take_sole_claim(worker_out_);
    MEROVAN_CHECK(claim != nullptr, "the search service has a worker already");
    return Worker{*this, std::move(claim)};
}

Result<void> SearchSvc::search(std::optional<boost::uuids::uuid> id, std::string name,
                               std::string_view pattern, std::optional<Rgba> color) const {
    auto query = compile_query(pattern);
    if (!query) {
        return query.error();
    }
    const Rgba chosen = color ? *color : COLORS().color_for(pattern);
    auto search = std::make_shared<Search>(id ? *id : new_uuid(), std::move(query).value(),
                                           std::move(name), chosen, SEARCH_ICON);
    return add_search(std::move(search));
}

Result<void> SearchSvc::add_search(SearchPtr search) const {
    return sender_.blocking_send(WorkerMsg{AddSearch{std::move(search)}});
}

void SearchSvc::stop() const {
    if (auto sent = sender_.blocking_send(WorkerMsg{Stop{}}); !sent) {
        log.error("Failed to stop search svc: {}", sent.error().message);
    }
}

} // namespace merovan
