#include "kube_svc/store/slab_arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace merovan {

namespace {

constexpr std::size_t SLAB_SIZE = std::size_t{2} << 20; // one huge page
// Blocks above this size get a mapping of their own, so that a long line does
// not waste the rest of a slab.
constexpr std::size_t OWN_MAPPING_ABOVE = SLAB_SIZE / 4;

constexpr std::size_t round_up(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

std::size_t page_size() {
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return size;
}

} // namespace

SlabArena::~SlabArena() {
    for (const auto& m : mappings_) {
        ::munmap(m.base, m.size);
    }
}

SlabArena::Mapping SlabArena::map(std::size_t size) {
    // Over-map by one slab and trim, so the kept part is slab-aligned and the
    // kernel can back it with huge pages.
    const std::size_t span = size + SLAB_SIZE;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = round_up(begin, SLAB_SIZE);
    if (aligned > begin) {
        ::munmap(raw, aligned - begin);
    }
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = begin + span;
    if (end > tail) {
        ::munmap(reinterpret_cast<void*>(tail), end - tail);
    }
    void* base = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(base, size, MADV_HUGEPAGE); // advice only; fine when refused
#endif
    return Mapping{base, size};
}

SlabArena::Mapping SlabArena::map_own(std::size_t size) {
    // A block of its own: whole pages only (a slab-sized rounding would cost
    // up to 2 MiB per long line). Page-aligned, which covers every `align`.
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return Mapping{base, size};
}

void* SlabArena::allocate(std::size_t size, std::size_t align) {
    if (size > OWN_MAPPING_ABOVE) {
        mappings_.reserve(mappings_.size() + 1);
        const Mapping m = map_own(round_up(size, page_size()));
        mappings_.push_back(m);
        mapped_ += m.size;
        return m.base;
    }
    auto p = reinterpret_cast<std::uintptr_t>(next_);
    p = round_up(p, align);
    if (next_ == nullptr || p + size > reinterpret_cast<std::uintptr_t>(end_)) {
        mappings_.reserve(mappings_.size() + 1);
        const Mapping m = map(SLAB_SIZE);
        mappings_.push_back(m);
        mapped_ += m.size;
        next_ = static_cast<char*>(m.base);
        end_ = next_ + m.size;
        p = reinterpret_cast<std::uintptr_t>(next_);
    }
    next_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
}

} // namespace merovan
