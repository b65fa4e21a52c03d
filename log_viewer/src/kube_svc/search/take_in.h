#pragma once
// The take-in of a new search by the line worker: the search runs over every
// stored line's message text, its matches and per-minute counts are recorded,
// the matching lines are marked, and it becomes active.

#include "kube_svc/search/search.h"
#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"

#include <cstddef>
#include <functional>

namespace merovan {

// Called before each row a scan part visits, with the part's number and the
// row (tests make a scan fail with it); nothing is called when empty.
using TakeInScanHook = std::function<void(std::size_t part, std::size_t row)>;

// Takes `search` into the service of `searches` over the lines of the
// writer's store. The scan
// holds the store's read lock and is spread over up to `max_threads` threads
// (0: as many as the hardware has, at most 8), each with its own copy of the
// pattern; results stay in store order. A part whose scan throws ends there:
// an error record "Failed to search stored lines: " + the reason is written
// and the search is taken in with the matches found. The marking and the
// final step hold the store's write lock, the last one with the service's
// write lock inside it. Runs on the worker's side, through the store's only
// writer and the service's only worker.
void take_in_search(const LogStore::Writer& writer, const SearchSvc::Worker& searches,
                    const SearchPtr& search, std::size_t max_threads = 0,
                    const TakeInScanHook& hook = {});

} // namespace merovan
