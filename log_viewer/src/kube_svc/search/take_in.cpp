#include "kube_svc/search/take_in.h"

#include "kube_svc/search/search_matcher.h"
#include "platform/logging/log.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace merovan {

namespace {

const logging::Logger log{"merovan::kube_svc"};

// Rows below this per thread are not worth a thread of their own.
constexpr std::size_t ROWS_PER_THREAD = 32768;

struct ScanPart {
    std::vector<const LogData*> hits;
    MinuteCounts counts;
    std::optional<std::string> failure; // why the part ended early
};

void scan(const LogStore::ReadGuard& lines, const SearchPtr& search, std::size_t part,
          std::size_t first, std::size_t last, const TakeInScanHook& hook, ScanPart& out) {
    // A matcher of its own per thread: its own copy of the pattern and the
    // literal prefilter in front of it.
    const SearchMatcher matcher{{search}};
    std::vector<int> hit;
    std::int64_t last_minute = 0;
    std::int32_t* last_count = nullptr;
    lines.for_range(first, last, [&](std::size_t row, const LogData& line) {
        if (hook) {
            hook(part, row);
        }
        matcher.match(line.data(), hit);
        if (hit.empty()) {
            return;
        }
        out.hits.push_back(&line);
        if (const auto t = line.timestamp()) {
            const std::int64_t minute = minute_key(*t);
            if (last_count == nullptr || minute != last_minute) {
                last_count = &out.counts.try_emplace(minute, 0).first->second;
                last_minute = minute;
            }
            ++*last_count;
        }
    });
}

// scan() on a thread of its own or the caller's: an exception ends the part
// (a thread that let it out would end the program) and is kept with it.
void scan_part(const LogStore::ReadGuard& lines, const SearchPtr& search, std::size_t part,
               std::size_t first, std::size_t last, const TakeInScanHook& hook,
               ScanPart& out) noexcept {
    try {
        scan(lines, search, part, first, last, hook, out);
    } catch (const std::exception& e) {
        out.failure = e.what();
    } catch (...) {
        out.failure = "unknown exception";
    }
}

} // namespace

void take_in_search(const LogStore::Writer& writer, const SearchSvc::Worker& searches,
                    const SearchPtr& search, std::size_t max_threads, const TakeInScanHook& hook) {
    LogStore& store = writer.store();
    std::vector<const LogData*> hits;
    MinuteCounts counts;
    {
        // Under the read lock only: the UI keeps drawing while the scan runs.
        const auto lines = store.read();
        const std::size_t n = lines.size();
        if (max_threads == 0) {
            max_threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
        }
        const std::size_t parts = std::clamp<std::size_t>(n / ROWS_PER_THREAD, 1, max_threads);
        std::vector<ScanPart> found(parts);
        if (parts == 1) {
            scan_part(lines, search, 0, 0, n, hook, found[0]);
        } else {
            std::vector<std::jthread> threads;
            threads.reserve(parts);
            for (std::size_t p = 0; p < parts; ++p) {
                threads.emplace_back([&, p] {
                    scan_part(lines, search, p, n * p / parts, n * (p + 1) / parts, hook, found[p]);
                });
            }
        } // the threads are joined here
        std::size_t total = 0;
        for (const auto& part : found) {
            total += part.hits.size();
            if (part.failure) {
                log.error("Failed to search stored lines: {}", *part.failure);
            }
        }
        hits.reserve(total);
        for (auto& part : found) {
            hits.insert(hits.end(), part.hits.begin(), part.hits.end());
            for (const auto& [minute, count] : part.counts) {
                counts[minute] += count;
            }
        }
    }
    SearchResults results;
    results.reserve(hits.size());
    for (const LogData* line : hits) {
        results.push_back(store.share(*line));
    }

    searches.write()->set_histogram(search, std::move(counts));

    // The marked lists, built before the write lock: each line's list gains
    // the search at its end; lines with the same list share the new one.
    std::unordered_map<const SearchSet*, const SearchSet*> marked;
    for (const LogData* line : hits) {
        const SearchSet* old = line->search_set();
        if (marked.contains(old)) {
            continue;
        }
        std::vector<std::weak_ptr<Search>> list;
        if (old != nullptr) {
            list = old->searches;
        }
        list.emplace_back(search);
        marked.emplace(old, writer.arena().make_search_set(std::move(list)));
    }

    // Marking and taking in under one hold of the store's write lock, so no
    // reader sees a marked line of a search that is not active yet.
    writer.with_write_lock([&] {
        for (const LogData* line : hits) {
            line->set_search_set(marked.at(line->search_set()));
        }
        searches.write()->take_in(search, std::move(results));
    });
}

} // namespace merovan
