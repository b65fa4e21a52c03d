#include "kube_svc/log_store.h"

#include <cstring>

namespace merovan {

LogStore::LogStore() : arena_(std::make_shared<LineArena>()), starts_{0} {}

LogStore::~LogStore() = default;

LogStore::Chunk LogStore::new_chunk() {
    auto* keys = static_cast<std::int64_t*>(
        chunk_memory_.allocate(chunk_capacity * sizeof(std::int64_t), alignof(std::int64_t)));
    auto* rows = static_cast<const LogData**>(
        chunk_memory_.allocate(chunk_capacity * sizeof(const LogData*), alignof(const LogData*)));
    return Chunk{keys, rows, 0};
}

void LogStore::insert_one(const LogData* line, std::size_t& first_dirty) {
    const std::int64_t key = line->sort_key();
    if (chunks_.empty() || key >= last_keys_.back()) {
        // Newer than (or as new as) every stored line: append.
        if (chunks_.empty() || chunks_.back().size == chunk_capacity) {
            chunks_.push_back(new_chunk());
            last_keys_.push_back(key);
            first_dirty = std::min(first_dirty, chunks_.size() - 1);
        }
        Chunk& tail = chunks_.back();
        tail.keys[tail.size] = key;
        tail.rows[tail.size] = line;
        ++tail.size;
        last_keys_.back() = key;
        return;
    }
    // The first chunk whose last key is greater holds the position: every
    // line before it has a key <= key.
    auto c = static_cast<std::size_t>(std::upper_bound(last_keys_.begin(), last_keys_.end(), key) -
                                      last_keys_.begin());
    auto pos = static_cast<std::uint32_t>(
        std::upper_bound(chunks_[c].keys, chunks_[c].keys + chunks_[c].size, key) -
        chunks_[c].keys);
    first_dirty = std::min(first_dirty, c);
    if (chunks_[c].size == chunk_capacity) {
        // Split: the upper half moves to a new chunk behind.
        constexpr std::uint32_t half = chunk_capacity / 2;
        Chunk upper = new_chunk();
        std::memcpy(upper.keys, chunks_[c].keys + half, half * sizeof(std::int64_t));
        std::memcpy(upper.rows, chunks_[c].rows + half, half * sizeof(const LogData*));
        upper.size = half;
        chunks_[c].size = half;
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, upper);
        last_keys_.insert(last_keys_.begin() + static_cast<std::ptrdiff_t>(c),
                          chunks_[c].keys[half - 1]);
        if (pos >= half) {
            // The position never ends the lower half, so its last key holds.
            ++c;
            pos -= half;
        }
    }
    Chunk& chunk = chunks_[c];
    const std::uint32_t tail = chunk.size - pos;
    std::memmove(chunk.keys + pos + 1, chunk.keys + pos, tail * sizeof(std::int64_t));
    std::memmove(chunk.rows + pos + 1, chunk.rows + pos, tail * sizeof(const LogData*));
    chunk.keys[pos] = key;
    chunk.rows[pos] = line;
    ++chunk.size;
}

void LogStore::insert(std::span<const LogData* const> sorted_lines) {
    if (sorted_lines.empty()) {
        return;
    }
    const std::unique_lock lock(mutex_);
    const auto start = std::chrono::steady_clock::now();
    std::size_t first_dirty = chunks_.empty() ? 0 : chunks_.size() - 1;
    for (const LogData* line : sorted_lines) {
        insert_one(line, first_dirty);
    }
    starts_.resize(chunks_.size() + 1);
    for (std::size_t c = first_dirty; c < chunks_.size(); ++c) {
        starts_[c + 1] = starts_[c] + chunks_[c].size;
    }
    size_ = starts_.back();
    note_hold(std::chrono::steady_clock::now() - start);
}

std::optional<std::size_t> LogStore::index_of(const LogData& line) const {
    const std::int64_t key = line.sort_key();
    // First chunk whose last key is >= key: the run of equal keys starts there.
    auto c = static_cast<std::size_t>(std::lower_bound(last_keys_.begin(), last_keys_.end(), key) -
                                      last_keys_.begin());
    for (; c < chunks_.size(); ++c) {
        const Chunk& chunk = chunks_[c];
        auto i = static_cast<std::size_t>(
            std::lower_bound(chunk.keys, chunk.keys + chunk.size, key) - chunk.keys);
        for (; i < chunk.size && chunk.keys[i] == key; ++i) {
            if (chunk.rows[i] == &line) {
                return starts_[c] + i;
            }
        }
        if (i < chunk.size) {
            return std::nullopt; // passed the run of equal keys
        }
    }
    return std::nullopt;
}

void LogStore::note_hold(std::chrono::steady_clock::duration hold) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(hold).count();
    auto seen = longest_hold_ns_.load(std::memory_order_relaxed);
    while (ns > seen &&
           !longest_hold_ns_.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
    }
}

std::size_t LogStore::bytes_mapped() const {
    return arena_->bytes_mapped() + chunk_memory_.bytes_mapped();
}

} // namespace merovan
