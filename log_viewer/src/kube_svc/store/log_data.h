#pragma once
// One stored log line and the arena the line worker builds lines in.
//
// A LogData is read-only once built, but for the searches that matched it. It
// lives in its tab's LineArena; a LogDataPtr (std::shared_ptr<const LogData>)
// keeps the whole arena, and so the line, alive:
//
//   const LogData& line = guard.at(row);       // under the store's read lock
//   line.timestamp();  line.pod();  line.data();
//   for (const SearchPtr& s : line.searches()) { ... }   // live searches only
//   LogDataPtr keep = guard.share(row);        // outlives the guard
//
// Pod and container names are shared per stream (LineSource), not copied per
// line.

#include "kube_svc/search/search.h"
#include "util/time.h"

#include <boost/uuid/uuid.hpp>

#include <atomic>
#include <compare>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace merovan {

// The pod and container a line came from: one per stream, shared by its lines.
struct LineSource {
    std::string pod;
    std::string container;
};
using LineSourcePtr = std::shared_ptr<const LineSource>;

// The searches that matched a line, in match order, as weak references. Lists
// are immutable and shared by every line with the same matches; a line that
// gains a search points to another list.
struct SearchSet {
    std::vector<std::weak_ptr<Search>> searches;
};

class LogData {
public:
    LogData(const LogData&) = delete;
    LogData& operator=(const LogData&) = delete;

    // A random version-4 id, new for each line; views find a line again by it.
    boost::uuids::uuid id() const;
    // The parsed time; nothing when the line did not parse.
    std::optional<UtcDateTime> timestamp() const;
    // The sort key in nanoseconds since the epoch: the parsed time, for a line
    // that did not parse the last key its worker parsed (nothing before that).
    std::optional<std::int64_t> timestamp_nanos() const;
    const std::string& pod() const { return source_->names->pod; }
    const std::string& container() const { return source_->names->container; }
    // The message: what followed the timestamp, else the whole received line.
    std::string_view data() const { return {reinterpret_cast<const char*>(this + 1), size_}; }

    // The searches that matched the line and are still alive, in match order.
    std::vector<SearchPtr> searches() const;
    // Whether a live search with `search`'s id matched the line.
    bool matched_by(const Search& search) const;

    // The order of lines: by sort key alone, an absent key before every key.
    // Lines with equal keys (or both without) are equivalent.
    static std::partial_ordering partial_cmp(const LogData& a, const LogData& b);

    // The sort key with INT64_MIN standing for "none" (no parsed key is that
    // small); the store compares these.
    std::int64_t sort_key() const { return key_; }

    // The shared list of matching searches (nullptr: none). Marking a line
    // replaces it; readers see the old or the new list, never a torn one.
    const SearchSet* search_set() const { return searches_.load(std::memory_order_acquire); }
    void set_search_set(const SearchSet* set) const {
        searches_.store(set, std::memory_order_release);
    }

    // What the lines of one stream share within their arena: the names and
    // the random key their ids are drawn with.
    struct Stream {
        LineSourcePtr names;
        std::uint64_t id_key[2];
    };

private:
    friend class LineArena;
    LogData(std::int64_t key, bool has_timestamp, const Stream* source, std::uint32_t serial,
            const SearchSet* searches, std::uint32_t size);

    static constexpr std::uint32_t HAS_TIMESTAMP_BIT = 0x80000000U;

    std::int64_t key_;
    const Stream* source_;
    mutable std::atomic<const SearchSet*> searches_;
    std::uint32_t size_;
    // The line's number in its arena (31 bits; it selects the id) and the
    // has-timestamp flag in the top bit.
    std::uint32_t serial_and_flag_;
    // The message bytes follow the object.
};

using LogDataPtr = std::shared_ptr<const LogData>;

inline constexpr std::int64_t NO_SORT_KEY = INT64_MIN;

// Where one tab's lines live: their bytes, their sources and their search
// lists. Only the tab's line worker builds lines; everything built stays until
// the arena goes away, when the tab's store and every LogDataPtr are gone.
class LineArena {
public:
    LineArena();
    ~LineArena();
    LineArena(const LineArena&) = delete;
    LineArena& operator=(const LineArena&) = delete;

    // Builds a line with a new random id. `key` is the sort key (nothing when
    // the worker has parsed no line yet); `has_timestamp` says whether it is
    // the line's own parsed time.
    const LogData& make_line(const LineSourcePtr& source, std::optional<std::int64_t> key,
                             bool has_timestamp, std::string_view data, const SearchSet* searches);

    // A new shared search list (nullptr for an empty one).
    const SearchSet* make_search_set(std::vector<std::weak_ptr<Search>> searches);

    // The bytes the arena has mapped for lines.
    std::size_t bytes_mapped() const;

private:
    const LogData::Stream* intern(const LineSourcePtr& source);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace merovan
