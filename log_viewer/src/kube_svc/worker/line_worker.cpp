#include "kube_svc/worker/line_worker.h"

#include "kube_svc/search/take_in.h"
#include "kube_svc/store/log_line_pattern.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

namespace merovan {

namespace {

// Lines are matched, then recorded and stored in groups of this size: one
// hold of each write lock per group instead of per line.
constexpr std::size_t GROUP_SIZE = 512;

bool by_key(const LogData* a, const LogData* b) {
    return a->sort_key() < b->sort_key();
}

} // namespace

LineWorker::LineWorker(std::shared_ptr<SearchSvc> svc, std::shared_ptr<LogStore> store)
    : svc_(std::move(svc)), store_(std::move(store)), writer_(store_->writer()),
      search_worker_(svc_->worker()) {
    pending_.reserve(GROUP_SIZE);
    sorted_.reserve(GROUP_SIZE);
}

LineWorker::~LineWorker() = default;

bool LineWorker::handle_batch(std::vector<WorkerMsg>& batch) {
    for (auto& msg : batch) {
        if (auto* line = std::get_if<LogLine>(&msg)) {
            handle_line(*line);
        } else if (auto* add = std::get_if<AddSearch>(&msg)) {
            // Everything before the search is stored when it runs.
            flush();
            take_in_search(writer_, search_worker_, add->search);
        } else {
            flush();
            return false;
        }
    }
    flush();
    return true;
}

void LineWorker::refresh_matcher() {
    std::vector<SearchPtr> searches;
    {
        const auto state = search_worker_.read();
        if (matcher_generation_ == state->generation()) {
            return;
        }
        matcher_generation_ = state->generation();
        searches = state->searches();
    }
    matcher_ = SearchMatcher{std::move(searches)};
    sets_.clear();
}

const SearchSet* LineWorker::search_set_for(const std::vector<int>& hits) {
    if (hits.empty()) {
        return nullptr;
    }
    const auto it = sets_.find(hits);
    if (it != sets_.end()) {
        return it->second;
    }
    std::vector<std::weak_ptr<Search>> list;
    list.reserve(hits.size());
    for (const int i : hits) {
        list.push_back(matcher_.searches()[static_cast<std::size_t>(i)]);
    }
    const SearchSet* set = writer_.arena().make_search_set(std::move(list));
    sets_.emplace(hits, set);
    return set;
}

void LineWorker::handle_line(const LogLine& msg) {
    if (pending_.empty()) {
        refresh_matcher();
    }
    // Searches match the raw line, before it is split into time and message.
    matcher_.match(msg.line, hits_scratch_);
    const SearchSet* set = search_set_for(hits_scratch_);

    // A line that does not parse keeps the last key and its whole text.
    const auto parsed = parse_log_line(msg.line);
    if (parsed) {
        last_key_ = parsed->timestamp.time_since_epoch().count();
    }
    const std::string_view data = parsed ? parsed->data : std::string_view{msg.line};
    const LogData& line = writer_.arena().make_line(msg.source, last_key_, parsed.ok(), data, set);

    pending_.push_back(Pending{&line, static_cast<std::uint32_t>(pending_hits_.size()),
                               static_cast<std::uint32_t>(hits_scratch_.size())});
    pending_hits_.insert(pending_hits_.end(), hits_scratch_.begin(), hits_scratch_.end());
    if (pending_.size() == GROUP_SIZE) {
        flush();
    }
}

void LineWorker::flush() {
    if (pending_.empty()) {
        return;
    }
    const auto& searches = matcher_.searches();
    {
        // Minutes, counts and results under one hold of the service's lock;
        // a search removed since the lines were matched gets nothing.
        auto state = search_worker_.write();
        const bool unchanged = state->generation() == matcher_generation_;
        struct Target {
            SearchPtr search;
            SearchResults* results = nullptr;
            std::int64_t minute = 0;
            std::int32_t* count = nullptr;
            bool active = false;
            bool resolved = false;
        };
        std::vector<Target> targets(searches.size());
        const auto target = [&](int i) -> Target& {
            Target& t = targets[static_cast<std::size_t>(i)];
            if (!t.resolved) {
                t.resolved = true;
                // The service holds every active search, so one that is gone
                // was removed.
                t.search = searches[static_cast<std::size_t>(i)].lock();
                t.active = t.search && (unchanged || state->contains(*t.search));
                if (t.active) {
                    t.results = &state->results_entry(t.search);
                }
            }
            return t;
        };
        for (const Pending& p : pending_) {
            const auto t = p.line->timestamp();
            std::int64_t minute = 0;
            if (t) {
                minute = minute_key(*t);
                if (last_minute_ != minute) {
                    state->add_minute(minute);
                    last_minute_ = minute;
                }
            }
            for (std::uint32_t h = 0; h < p.hits; ++h) {
                Target& tg = target(pending_hits_[p.first_hit + h]);
                if (!tg.active) {
                    continue;
                }
                if (t) {
                    if (tg.count == nullptr || tg.minute != minute) {
                        tg.count = &state->minute_count(tg.search, minute);
                        tg.minute = minute;
                    }
                    ++*tg.count;
                }
                tg.results->push_back(store_->share(*p.line));
            }
        }
    }
    // Then the store, in one stable merge: exactly the order of inserting the
    // lines one by one behind every line with a key <= their own.
    sorted_.clear();
    for (const Pending& p : pending_) {
        sorted_.push_back(p.line);
    }
    if (!std::is_sorted(sorted_.begin(), sorted_.end(), by_key)) {
        std::stable_sort(sorted_.begin(), sorted_.end(), by_key);
    }
    writer_.insert(sorted_);
    pending_.clear();
    pending_hits_.clear();
}

} // namespace merovan
