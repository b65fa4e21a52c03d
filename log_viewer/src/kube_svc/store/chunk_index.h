#pragma once
// The rows of a log store in key order: chunks of at most CHUNK_CAPACITY rows
// (each with its rows' sort keys beside them) and a row index over the
// chunks. A group of new lines is merged into the chunks it falls in, one
// pass per chunk, so lines older than the newest cost a short merge whatever
// the size; lines newer than all are appended. The index has no lock: the
// LogStore around it holds its lock over every read and every insert, and
// only its writer calls reserve_for (which reads without the lock, as no
// other writer exists).

#include "kube_svc/store/log_data.h"
#include "kube_svc/store/slab_arena.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace merovan {

class ChunkIndex {
public:
    ChunkIndex() : starts_{0} {}
    ChunkIndex(const ChunkIndex&) = delete;
    ChunkIndex& operator=(const ChunkIndex&) = delete;

    // The number of rows.
    std::size_t size() const { return size_; }

    // The line at `row` (< size()).
    const LogData* row(std::size_t i) const {
        const auto c = chunk_of(i);
        return chunks_[c].rows[i - starts_[c]];
    }

    // Calls fn(row, line) for the rows first..last-1 (clamped to size()).
    template <class Fn>
    void for_range(std::size_t first, std::size_t last, Fn& fn) const {
        last = std::min(last, size_);
        if (first >= last) {
            return;
        }
        std::size_t c = chunk_of(first);
        std::size_t i = first - starts_[c];
        for (std::size_t r = first; r < last; ++r) {
            if (i == chunks_[c].size) {
                ++c;
                i = 0;
            }
            fn(r, *chunks_[c].rows[i]);
            ++i;
        }
    }

    // The first row whose line satisfies pred(line), nothing when none does.
    template <class Pred>
    std::optional<std::size_t> find_first(Pred& pred) const {
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            const Chunk& chunk = chunks_[c];
            for (std::uint32_t i = 0; i < chunk.size; ++i) {
                if (pred(*chunk.rows[i])) {
                    return starts_[c] + i;
                }
            }
        }
        return std::nullopt;
    }

    // The row of a stored line (found by its key, then by identity among the
    // lines with an equal key), looking at rows from `not_before` on.
    std::optional<std::size_t> index_of(const LogData& line, std::size_t not_before) const;

    // Touches the memory of the chunks that inserting `sorted_lines` takes,
    // so that its page faults fall outside the store's write lock.
    void reserve_for(std::span<const LogData* const> sorted_lines) {
        prepare_spares(chunks_needed(sorted_lines));
    }
    // Inserts lines given ascending by key, equal keys in arrival order:
    // each goes behind every row whose key is less than or equal to its own.
    void insert(std::span<const LogData* const> sorted_lines);

    // Bytes mapped for chunks.
    std::size_t bytes_mapped() const { return chunk_memory_.bytes_mapped(); }

private:
    struct Chunk {
        std::int64_t* keys;
        const LogData** rows;
        std::uint32_t size;
    };

    static constexpr std::uint32_t CHUNK_CAPACITY = 512;
    // Chunks that overflow are spread over chunks about this full.
    static constexpr std::size_t SPREAD_TARGET = CHUNK_CAPACITY * 3 / 4;

    // The last chunk that starts at or before `row`.
    std::size_t chunk_of(std::size_t row) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end() - 1, row);
        return static_cast<std::size_t>(it - starts_.begin()) - 1;
    }

    // A chunk from the spares (memory already touched), else a new one.
    Chunk new_chunk();
    // Keeps `count` spare chunks with their memory touched.
    void prepare_spares(std::size_t count);
    // How many new chunks inserting `sorted_lines` takes.
    std::size_t chunks_needed(std::span<const LogData* const> sorted_lines) const;
    // The chunk that takes the line with `key` (< the last key), searching
    // from chunk `from` on.
    std::size_t chunk_for(std::int64_t key, std::size_t from) const;
    // The end of the run of lines from `i` that go into chunk c.
    static std::size_t run_end(std::span<const LogData* const> lines, std::size_t i,
                               std::int64_t chunk_last_key);
    // Merges the sorted `run` (all keys below the chunk's last key) into
    // chunk c; chunks that overflow it go to `added` (to be placed behind c).
    void merge_into(std::size_t c, std::span<const LogData* const> run,
                    std::vector<std::pair<std::size_t, Chunk>>& added);
    // Places the chunks of added_ behind the chunks they came from, in one
    // pass over the index.
    void place_added();
    void append(const LogData* line);

    SlabArena chunk_memory_;
    std::vector<Chunk> chunks_;
    std::vector<std::int64_t> last_keys_; // the last key of each chunk
    std::vector<std::size_t> starts_;     // first row of each chunk, then size_
    std::size_t size_ = 0;
    // Scratch of merges that overflow a chunk.
    std::vector<std::int64_t> merge_keys_;
    std::vector<const LogData*> merge_rows_;
    std::vector<std::pair<std::size_t, Chunk>> added_;
    std::vector<Chunk> spares_;
};

} // namespace merovan
