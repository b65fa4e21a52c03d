/*
 * Hands out the store's single Writer through an atomic flag and inserts lines under the write
 * lock, timing every hold. writer() sets the flag, and the Writer's destructor or move assignment
 * clears it. insert() prepares the index before it locks, then inserts under a unique lock. A
 * HoldTimer inside the lock raises the longest wall-clock and thread-CPU hold.
 */
#include "kube_svc/store/log_store.h"

#include "platform/base/check.h"

#include <ctime>

namespace merovan {

LogStore::LogStore() : arena_(std::make_shared<LineArena>()) {}

LogStore::~LogStore() = default;

LogStore::Writer LogStore::writer() {
    // exchange returns the earlier value, so a second call made while a Writer lives sees true and
    // the check aborts.
    MEROVAN_CHECK(!writer_out_.exchange(true, std::memory_order_acq_rel),
                  "the log store has a writer already");
    return Writer{*this};
}

// Assigning over a live Writer first gives its store's writing side back, and the moved-from
// Writer is left null so its destructor releases nothing.
LogStore::Writer& LogStore::Writer::operator=(Writer&& other) noexcept {
    if (this != &other) {
        if (store_ != nullptr) {
            store_->writer_out_.store(false, std::memory_order_release);
        }
        store_ = std::exchange(other.store_, nullptr);
    }
    return *this;
}

LogStore::Writer::~Writer() {
    if (store_ != nullptr) {
        store_->writer_out_.store(false, std::memory_order_release);
    }
}

void LogStore::insert(std::span<const LogData* const> sorted_lines) {
    if (sorted_lines.empty()) {
        return;
    }
    // Runs before the lock is taken, so this work stays out of the measured hold.
    index_.reserve_for(sorted_lines);
    const std::unique_lock lock(mutex_);
    // Declared after the lock, so it is destroyed first and measures only the time spent inside
    // the lock.
    const HoldTimer timer{*this};
    index_.insert(sorted_lines);
}

namespace {

std::int64_t now_ns(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    // Two seconds plus 500 ns gives 2,000,000,500.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void raise_to(std::atomic<std::int64_t>& longest, std::int64_t ns) {
    auto seen = longest.load(std::memory_order_relaxed);
    // A failed compare_exchange_weak reloads `seen`, so a racing larger value (9 ms against our 7
    // ms) ends the loop without storing.
    while (ns > seen && !longest.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
    }
}

} // namespace

LogStore::HoldTimer::HoldTimer(LogStore& store)
    : store_(store), wall_start_(now_ns(CLOCK_MONOTONIC)),
      cpu_start_(now_ns(CLOCK_THREAD_CPUTIME_ID)) {}

LogStore::HoldTimer::~HoldTimer() {
    raise_to(store_.longest_hold_ns_, now_ns(CLOCK_MONOTONIC) - wall_start_);
    raise_to(store_.longest_hold_cpu_ns_, now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start_);
}

std::size_t LogStore::bytes_mapped() const {
    return arena_->bytes_mapped() + index_.bytes_mapped();
}

} // namespace merovan
