#pragma once
// A bump allocator over 2 MiB slabs that asks the kernel for transparent huge
// pages. Stored lines are never freed one by one, and fresh 4 KiB pages are
// slow to fault in on some machines, so lines and the store's index live in
// such slabs and go away together with their owner. A block over 512 KiB
// gets a mapping of its own, rounded up to whole pages.

#include <cstddef>
#include <vector>

namespace merovan {

class SlabArena {
public:
    SlabArena() = default;
    ~SlabArena();
    SlabArena(const SlabArena&) = delete;
    SlabArena& operator=(const SlabArena&) = delete;

    // `size` bytes aligned to `align` (a power of two up to 64), valid until
    // the arena goes away. Throws std::bad_alloc when the system has no memory.
    void* allocate(std::size_t size, std::size_t align = alignof(std::max_align_t));

    // The bytes mapped so far.
    std::size_t bytes_mapped() const { return mapped_; }

private:
    struct Mapping {
        void* base;
        std::size_t size;
    };

    // Maps `size` bytes (a multiple of the slab size) aligned to the slab size.
    static Mapping map(std::size_t size);
    // Maps `size` bytes (a multiple of the page size) for one large block.
    static Mapping map_own(std::size_t size);

    std::vector<Mapping> mappings_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t mapped_ = 0;
};

} // namespace merovan
