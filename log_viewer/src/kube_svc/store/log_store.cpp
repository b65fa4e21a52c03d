#include "kube_svc/store/log_store.h"

#include "platform/base/check.h"

#include <cstring>
#include <ctime>

namespace merovan {

LogStore::LogStore() : arena_(std::make_shared<LineArena>()), starts_{0} {}

LogStore::~LogStore() = default;

LogStore::Writer LogStore::writer() {
    MEROVAN_CHECK(!writer_out_.exchange(true, std::memory_order_acq_rel),
                  "the log store has a writer already");
    return Writer{*this};
}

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

LogStore::Chunk LogStore::new_chunk() {
    if (!spares_.empty()) {
        const Chunk c = spares_.back();
        spares_.pop_back();
        return c;
    }
    auto* keys = static_cast<std::int64_t*>(
        chunk_memory_.allocate(chunk_capacity * sizeof(std::int64_t), alignof(std::int64_t)));
    auto* rows = static_cast<const LogData**>(
        chunk_memory_.allocate(chunk_capacity * sizeof(const LogData*), alignof(const LogData*)));
    return Chunk{keys, rows, 0};
}

void LogStore::prepare_spares(std::size_t count) {
    while (spares_.size() < count) {
        auto* keys = static_cast<std::int64_t*>(
            chunk_memory_.allocate(chunk_capacity * sizeof(std::int64_t), alignof(std::int64_t)));
        auto* rows = static_cast<const LogData**>(chunk_memory_.allocate(
            chunk_capacity * sizeof(const LogData*), alignof(const LogData*)));
        std::memset(keys, 0, chunk_capacity * sizeof(std::int64_t));
        std::memset(static_cast<void*>(rows), 0, chunk_capacity * sizeof(const LogData*));
        spares_.push_back(Chunk{keys, rows, 0});
    }
}

std::size_t LogStore::chunk_for(std::int64_t key, std::size_t from) const {
    return static_cast<std::size_t>(
        std::upper_bound(last_keys_.begin() + static_cast<std::ptrdiff_t>(from), last_keys_.end(),
                         key) -
        last_keys_.begin());
}

std::size_t LogStore::run_end(std::span<const LogData* const> lines, std::size_t i,
                              std::int64_t chunk_last_key) {
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j]->sort_key() < chunk_last_key) {
        ++j;
    }
    return j;
}

std::size_t LogStore::chunks_needed(std::span<const LogData* const> sorted_lines) const {
    std::size_t needed = 0;
    std::size_t i = 0;
    const std::size_t n = sorted_lines.size();
    if (!chunks_.empty()) {
        // The same runs as insert(): a chunk that overflows spreads over more.
        std::size_t c = 0;
        while (i < n && sorted_lines[i]->sort_key() < last_keys_.back()) {
            c = chunk_for(sorted_lines[i]->sort_key(), c);
            const std::size_t j = run_end(sorted_lines, i, last_keys_[c]);
            const std::size_t total = chunks_[c].size + (j - i);
            if (total > chunk_capacity) {
                needed += (total + spread_target - 1) / spread_target - 1;
            }
            i = j;
        }
    }
    const std::size_t room = chunks_.empty() ? 0 : chunk_capacity - chunks_.back().size;
    const std::size_t appended = n - i;
    if (appended > room) {
        needed += (appended - room + chunk_capacity - 1) / chunk_capacity;
    }
    return needed;
}

void LogStore::append(const LogData* line) {
    const std::int64_t key = line->sort_key();
    if (chunks_.empty() || chunks_.back().size == chunk_capacity) {
        chunks_.push_back(new_chunk());
        last_keys_.push_back(key);
    }
    Chunk& tail = chunks_.back();
    tail.keys[tail.size] = key;
    tail.rows[tail.size] = line;
    ++tail.size;
    last_keys_.back() = key;
}

void LogStore::merge_into(std::size_t c, std::span<const LogData* const> run,
                          std::vector<std::pair<std::size_t, Chunk>>& added) {
    Chunk& chunk = chunks_[c];
    const std::size_t total = chunk.size + run.size();
    if (total <= chunk_capacity) {
        // In place, from the back: a new line goes behind existing lines with
        // an equal key. The chunk's last line stays last (its key is greater).
        std::ptrdiff_t a = static_cast<std::ptrdiff_t>(chunk.size) - 1;
        std::ptrdiff_t out = static_cast<std::ptrdiff_t>(total) - 1;
        for (std::ptrdiff_t b = static_cast<std::ptrdiff_t>(run.size()) - 1; b >= 0; --out) {
            const std::int64_t key = run[static_cast<std::size_t>(b)]->sort_key();
            if (a >= 0 && chunk.keys[a] > key) {
                chunk.keys[out] = chunk.keys[a];
                chunk.rows[out] = chunk.rows[a];
                --a;
            } else {
                chunk.keys[out] = key;
                chunk.rows[out] = run[static_cast<std::size_t>(b)];
                --b;
            }
        }
        chunk.size = static_cast<std::uint32_t>(total);
        return;
    }
    // Overflow: merge into scratch, then spread over this chunk and new ones
    // behind it, each about three quarters full so later lines find room.
    merge_keys_.resize(total);
    merge_rows_.resize(total);
    std::size_t a = 0;
    std::size_t b = 0;
    for (std::size_t out = 0; out < total; ++out) {
        if (b == run.size() || (a < chunk.size && chunk.keys[a] <= run[b]->sort_key())) {
            merge_keys_[out] = chunk.keys[a];
            merge_rows_[out] = chunk.rows[a];
            ++a;
        } else {
            merge_keys_[out] = run[b]->sort_key();
            merge_rows_[out] = run[b];
            ++b;
        }
    }
    const std::size_t parts = (total + spread_target - 1) / spread_target;
    std::size_t from = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t to = total * (part + 1) / parts;
        Chunk dest = part == 0 ? chunk : new_chunk();
        std::memcpy(dest.keys, merge_keys_.data() + from, (to - from) * sizeof(std::int64_t));
        std::memcpy(dest.rows, merge_rows_.data() + from, (to - from) * sizeof(const LogData*));
        dest.size = static_cast<std::uint32_t>(to - from);
        if (part == 0) {
            chunk = dest;
            last_keys_[c] = merge_keys_[to - 1];
        } else {
            added.emplace_back(c, dest);
        }
        from = to;
    }
}

void LogStore::insert(std::span<const LogData* const> sorted_lines) {
    if (sorted_lines.empty()) {
        return;
    }
    prepare_spares(chunks_needed(sorted_lines));
    const std::unique_lock lock(mutex_);
    const HoldTimer timer{*this};
    std::size_t first_dirty = chunks_.empty() ? 0 : chunks_.size() - 1;
    std::size_t i = 0;
    const std::size_t n = sorted_lines.size();
    if (!chunks_.empty() && sorted_lines[0]->sort_key() < last_keys_.back()) {
        // Lines older than the newest: each run of lines that falls into one
        // chunk (the first whose last key is greater) is merged in one pass.
        added_.clear();
        std::size_t c = 0;
        while (i < n && sorted_lines[i]->sort_key() < last_keys_.back()) {
            c = chunk_for(sorted_lines[i]->sort_key(), c);
            const std::size_t j = run_end(sorted_lines, i, last_keys_[c]);
            first_dirty = std::min(first_dirty, c);
            merge_into(c, sorted_lines.subspan(i, j - i), added_);
            i = j;
        }
        if (!added_.empty()) {
            // Place the new chunks behind the chunks they came from, in one
            // pass over the index.
            std::vector<Chunk> chunks;
            std::vector<std::int64_t> last_keys;
            chunks.reserve(chunks_.size() + added_.size());
            last_keys.reserve(chunks_.size() + added_.size());
            std::size_t next = 0;
            for (std::size_t k = 0; k < chunks_.size(); ++k) {
                chunks.push_back(chunks_[k]);
                last_keys.push_back(last_keys_[k]);
                for (; next < added_.size() && added_[next].first == k; ++next) {
                    const Chunk& extra = added_[next].second;
                    chunks.push_back(extra);
                    last_keys.push_back(extra.keys[extra.size - 1]);
                }
            }
            chunks_ = std::move(chunks);
            last_keys_ = std::move(last_keys);
        }
    }
    for (; i < n; ++i) {
        append(sorted_lines[i]);
    }
    starts_.resize(chunks_.size() + 1);
    for (std::size_t c = first_dirty; c < chunks_.size(); ++c) {
        starts_[c + 1] = starts_[c] + chunks_[c].size;
    }
    size_ = starts_.back();
}

std::optional<std::size_t> LogStore::index_of(const LogData& line, std::size_t not_before) const {
    const std::int64_t key = line.sort_key();
    // First chunk whose last key is >= key: the run of equal keys starts there.
    auto c = static_cast<std::size_t>(std::lower_bound(last_keys_.begin(), last_keys_.end(), key) -
                                      last_keys_.begin());
    if (c == chunks_.size()) {
        return std::nullopt;
    }
    auto i = static_cast<std::size_t>(
        std::lower_bound(chunks_[c].keys, chunks_[c].keys + chunks_[c].size, key) -
        chunks_[c].keys);
    if (starts_[c] + i < not_before) {
        if (not_before >= size_) {
            return std::nullopt;
        }
        c = chunk_of(not_before);
        i = not_before - starts_[c];
    }
    for (; c < chunks_.size(); ++c, i = 0) {
        const Chunk& chunk = chunks_[c];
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

namespace {

std::int64_t now_ns(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void raise_to(std::atomic<std::int64_t>& longest, std::int64_t ns) {
    auto seen = longest.load(std::memory_order_relaxed);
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
    return arena_->bytes_mapped() + chunk_memory_.bytes_mapped();
}

} // namespace merovan
