#pragma once
// A log tab's stored lines, ascending by sort key, lines with equal keys in
// arrival order, lines without key first. Only the holder of the store's one
// Writer (the tab's line worker) writes; the views and the save thread read
// under the read lock:
//
//   {
//       const auto lines = store->read();            // shared lock until scope end
//       lines.for_range(first, last, [&](std::size_t row, const LogData& line) { ... });
//       const LogData& one = lines.at(row);           // O(log n)
//   }
//   LogStore::Writer writer = store->writer();     // the line worker's, one at a time
//   writer.insert(sorted_group);
//
// The rows are kept in a ChunkIndex (chunk_index.h), under the store's
// lock. Lock order: the store's
// lock before the search service's, before a search's own lock.

#include "kube_svc/store/chunk_index.h"
#include "kube_svc/store/log_data.h"
#include "kube_svc/store/slab_arena.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

namespace merovan {

class LogStore {
public:
    LogStore();
    ~LogStore();
    LogStore(const LogStore&) = delete;
    LogStore& operator=(const LogStore&) = delete;

    // A shared hold of the store's lock with read access to the rows. Hold it
    // for one short piece of work (a frame's rows, a chunk of a save), never
    // across a wait.
    class ReadGuard {
    public:
        // The number of stored rows.
        std::size_t size() const { return store_->index_.size(); }
        // The line at `row` (< size()); valid while the guard lives.
        const LogData& at(std::size_t row) const { return *store_->index_.row(row); }
        // The line at `row` as a shared handle that outlives the guard.
        LogDataPtr share(std::size_t row) const { return store_->share(*store_->index_.row(row)); }
        // Calls fn(row, line) for the rows first..last-1 (clamped to size()).
        template <class Fn>
        void for_range(std::size_t first, std::size_t last, Fn&& fn) const {
            store_->index_.for_range(first, last, fn);
        }
        // The first row, from row 0 on, whose line satisfies pred(line); the
        // walk stops there. Nothing when no line does.
        template <class Pred>
        std::optional<std::size_t> find_first(Pred&& pred) const {
            return store_->index_.find_first(pred);
        }
        // The row of a stored line (found by its key, then by identity among
        // the lines with an equal key), nothing when it is not in this store.
        // Rows before `not_before` are not looked at: a line's row only grows
        // (lines are inserted, never removed), so the row it was seen at last
        // saves walking a long run of equal keys.
        std::optional<std::size_t> index_of(const LogData& line, std::size_t not_before = 0) const {
            return store_->index_.index_of(line, not_before);
        }

    private:
        friend class LogStore;
        explicit ReadGuard(const LogStore& store) : lock_(store.mutex_), store_(&store) {}
        std::shared_lock<std::shared_mutex> lock_;
        const LogStore* store_;
    };

    ReadGuard read() const { return ReadGuard{*this}; }

    // A handle to a line of this store that keeps it alive.
    LogDataPtr share(const LogData& line) const { return {arena_, &line}; }

    // The writing side of a store: new lines are built in its arena and
    // inserted through it, and the search take-in marks lines under its write
    // lock. A store hands out at most one at a time, so whoever holds it (the
    // tab's line worker) is the only writer; the position search of an insert
    // reads the store without the lock because no other writer can exist.
    class Writer {
    public:
        Writer(Writer&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
        Writer& operator=(Writer&& other) noexcept;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        // Gives the writing side back to the store.
        ~Writer();

        // The store written to (its reading side included).
        LogStore& store() const { return *store_; }
        // The arena new lines are built in.
        LineArena& arena() const { return *store_->arena_; }
        // Inserts lines given ascending by key, equal keys in arrival order,
        // under one hold of the write lock: each goes behind every stored
        // line whose key is less than or equal to its own.
        void insert(std::span<const LogData* const> sorted_lines) const {
            store_->insert(sorted_lines);
        }
        // Runs fn() under the write lock (the search take-in marks lines there).
        template <class Fn>
        void with_write_lock(Fn&& fn) const {
            const std::unique_lock lock(store_->mutex_);
            const HoldTimer timer{*store_};
            fn();
        }

    private:
        friend class LogStore;
        explicit Writer(LogStore& store) : store_(&store) {}
        LogStore* store_;
    };

    // The store's writing side. Aborts with "the log store has a writer
    // already" while another Writer of this store exists: a store has one writer.
    Writer writer();

    // The longest time the write lock was held so far (measured inside it),
    // in wall-clock time and in the writing thread's CPU time (which leaves
    // out time the thread was preempted while holding it).
    std::chrono::nanoseconds longest_write_hold() const {
        return std::chrono::nanoseconds{longest_hold_ns_.load(std::memory_order_relaxed)};
    }
    std::chrono::nanoseconds longest_write_hold_cpu() const {
        return std::chrono::nanoseconds{longest_hold_cpu_ns_.load(std::memory_order_relaxed)};
    }
    // Bytes mapped for lines and chunks.
    std::size_t bytes_mapped() const;

private:
    // Inserts under one hold of the write lock, the index's new chunks
    // prepared before it.
    void insert(std::span<const LogData* const> sorted_lines);
    // Measures one hold of the write lock.
    class HoldTimer {
    public:
        explicit HoldTimer(LogStore& store);
        ~HoldTimer();
        HoldTimer(const HoldTimer&) = delete;
        HoldTimer& operator=(const HoldTimer&) = delete;

    private:
        LogStore& store_;
        std::int64_t wall_start_;
        std::int64_t cpu_start_;
    };

    mutable std::shared_mutex mutex_;
    std::shared_ptr<LineArena> arena_;
    ChunkIndex index_;
    std::atomic<std::int64_t> longest_hold_ns_{0};
    std::atomic<std::int64_t> longest_hold_cpu_ns_{0};
    std::atomic<bool> writer_out_{false}; // a Writer exists
};

} // namespace merovan
