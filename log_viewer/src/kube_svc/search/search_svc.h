#pragma once
// A log tab's search state: the active searches, the lines each matched, the
// matching lines per minute and the minutes that hold parsed lines, behind
// one read/write lock. The tab, its findings windows and its line worker
// share it.
//
//   {
//       const auto state = svc->read();                  // shared lock
//       for (const SearchPtr& s : state->searches()) {
//           const SearchResults* hits = state->results(*s);
//           const MinuteCounts* counts = state->histogram(*s);
//       }
//   }
//   svc->write()->remove_search(*s);                     // chips, findings windows
//   SearchSvc::Worker worker = svc->worker();            // the line worker's, one at a time
//   worker.write()->add_minute(minute);
//   svc->search(std::nullopt, text, pattern, std::nullopt);   // no lock held!
//
// search, add_search and stop wait while the work queue is full, so call them
// with no lock of the tab held; they need nothing but the service's sender.

#include "kube_svc/search/minute_changes.h"
#include "kube_svc/search/search.h"
#include "kube_svc/store/log_data.h"
#include "kube_svc/worker/worker_msg.h"
#include "platform/base/result.h"
#include "platform/base/sole_claim.h"

#include <boost/uuid/uuid.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace merovan {

// Matching lines per minute key (whole seconds of the minute's start).
using MinuteCounts = std::map<std::int64_t, std::int32_t>;
// The lines a search matched: the stored ones at take-in in store order, then
// each later match in arrival order.
using SearchResults = std::vector<LogDataPtr>;
// Per search, its matches per minute.
using SearchHistograms = std::unordered_map<SearchPtr, MinuteCounts, SearchIdHash, SearchIdEq>;

// What the service's lock guards.
class SearchState {
public:
    // The active searches in the order they were taken in.
    const std::vector<SearchPtr>& searches() const { return searches_; }
    // The lines `search` (by id) matched; nullptr when it has no entry.
    const SearchResults* results(const Search& search) const;
    // Every search with a results entry and its lines, in no particular order.
    using ResultsMap = std::unordered_map<SearchPtr, SearchResults, SearchIdHash, SearchIdEq>;
    const ResultsMap& all_results() const { return results_; }
    // Its matches per minute; nullptr when it has none recorded.
    const MinuteCounts* histogram(const Search& search) const;
    // Every search's matches per minute (no defined order of the searches).
    const SearchHistograms& histograms() const { return histograms_; }
    // Every minute in which a parsed line of the tab falls.
    const std::set<std::int64_t>& minutes() const { return minutes_; }

    // Takes a search out (write guard): its results entry, the first element
    // of `searches` with its id and its histogram entry. Other elements with
    // the same id stay; stored lines keep their weak references. A search that
    // is not in the service changes nothing.
    void remove_search(const Search& search);

    // Changes whenever `minutes`, a search's counts or the set of searches
    // with counts may have changed, so readers can tell that what they built
    // from them is still current.
    std::uint64_t revision() const { return revision_; }
    // The lowest minute key at which `minutes` or a search's counts changed
    // after `revision` (read before from revision()): none when nothing did,
    // MinuteChanges::EVERY_MINUTE when anything may have (counts replaced or
    // removed, or `revision` too far back). Entries of `histograms` that came
    // or went are seen in the map itself.
    std::optional<std::int64_t> lowest_change_since(std::uint64_t revision) const {
        return changes_.lowest_since(revision);
    }

protected:
    std::vector<SearchPtr> searches_;
    ResultsMap results_;
    SearchHistograms histograms_;
    std::set<std::int64_t> minutes_;
    std::uint64_t generation_ = 0;
    std::uint64_t revision_ = 0;
    MinuteChanges changes_;
};

// The state as the line worker sees it under a hold of the service's lock:
// everything a SearchState offers, and what only the worker changes. It is
// reached only through the service's one SearchSvc::Worker.
class SearchWorkerState : public SearchState {
public:
    // Changes whenever `searches` changes.
    std::uint64_t generation() const { return generation_; }
    // Whether a search with this id is active.
    bool contains(const Search& search) const;
    // The result list of an active search, created empty when missing.
    SearchResults& results_entry(const SearchPtr& search);
    // An active search's count at `minute`, the search's count map and the
    // count (0) created when missing. Change it only under the same hold of
    // the write lock (the revision and the change are noted here).
    std::int32_t& minute_count(const SearchPtr& search, std::int64_t minute);
    // Adds a minute to `minutes`.
    void add_minute(std::int64_t minute);
    // Sets a search's counts; an entry with the same id keeps its key object.
    void set_histogram(const SearchPtr& search, MinuteCounts counts);
    // Appends `search` to `searches` (also when its id is there already) and
    // sets its results; an entry with the same id keeps its key object.
    void take_in(const SearchPtr& search, SearchResults results);

private:
    friend class SearchSvc;
};

class SearchSvc {
public:
    // The service of a new tab: `searches` active (each with an empty result
    // list), no counts, no minutes; `sender` goes into the tab's work queue.
    SearchSvc(std::vector<SearchPtr> searches, WorkSender sender);

    template <class State, class Lock>
    class Guard {
    public:
        State& operator*() const { return *state_; }
        State* operator->() const { return state_; }

    private:
        friend class SearchSvc;
        friend class Worker;
        Guard(std::shared_mutex& mutex, State& state) : lock_(mutex), state_(&state) {}
        Lock lock_;
        State* state_;
    };
    using ReadGuard = Guard<const SearchState, std::shared_lock<std::shared_mutex>>;
    using WriteGuard = Guard<SearchState, std::unique_lock<std::shared_mutex>>;

    // A shared hold of the lock; short, never across a wait.
    ReadGuard read() const { return ReadGuard{mutex_, state_}; }
    // An exclusive hold of the lock.
    WriteGuard write() { return WriteGuard{mutex_, state_}; }

    using WorkerReadGuard = Guard<const SearchWorkerState, std::shared_lock<std::shared_mutex>>;
    using WorkerWriteGuard = Guard<SearchWorkerState, std::unique_lock<std::shared_mutex>>;

    // The worker's side of a service: the holds of its lock in which matches,
    // counts, minutes and new searches are recorded. A service hands out at
    // most one at a time, so whoever holds it (the tab's line worker) is the
    // only one that records them; the UI removes searches through write().
    // The worker's side goes back to the service when its Worker ends.
    class Worker {
    public:
        // A shared hold of the lock with the worker's reads.
        WorkerReadGuard read() const { return WorkerReadGuard{svc_->mutex_, svc_->state_}; }
        // An exclusive hold of the lock with the worker's changes.
        WorkerWriteGuard write() const { return WorkerWriteGuard{svc_->mutex_, svc_->state_}; }

    private:
        friend class SearchSvc;
        Worker(SearchSvc& svc, SoleClaim claim) : svc_(&svc), claim_(std::move(claim)) {}
        SearchSvc* svc_;
        SoleClaim claim_;
    };

    // The worker's side. Aborts with "the search service has a worker
    // already" while another Worker of this service exists: a service has one
    // worker.
    Worker worker();

    // The sending end into the work queue (fixed for the service's life).
    const WorkSender& sender() const { return sender_; }

    // Compiles `pattern` (the engine's error on failure; nothing is sent),
    // takes `color` or else the colour COLORS keeps for the pattern text,
    // takes `id` or else a new random one, and sends a new Search named
    // `name` with the icon SEARCH_ICON through add_search.
    Result<void> search(std::optional<boost::uuids::uuid> id, std::string name,
                        std::string_view pattern, std::optional<Rgba> color) const;

    // Sends AddSearch, waiting while the queue is full; the queue's error when
    // the worker has ended or never started.
    Result<void> add_search(SearchPtr search) const;

    // Sends Stop, waiting while the queue is full; writes "Failed to stop
    // search svc: " and the queue's error when no worker listens.
    void stop() const;

private:
    mutable std::shared_mutex mutex_;
    SearchWorkerState state_;
    const WorkSender sender_;
    std::atomic<bool> worker_out_{false}; // raised while a Worker exists
};

} // namespace merovan
