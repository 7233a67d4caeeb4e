/*
 * Gets 2 MiB alignment out of plain mmap by mapping too much and cutting off the ends. Unmapping
 * repeats the same rounding, so it must be given the byte count used for mapping.
 */
#include "os/huge_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace quorvane {

std::size_t HugePageRound(std::size_t bytes) {
    // 3 MiB becomes 4 MiB; an exact multiple, 0 included, stays as it is.
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

void* MapHugePages(std::size_t bytes) {
    std::size_t size = HugePageRound(bytes == 0 ? 1 : bytes);
    // Map one huge page more than needed and trim both ends to the boundary.
    std::size_t span = size + kHugePageBytes;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t aligned = HugePageRound(start);
    // For a 2 MiB request mapped at 5 MiB, aligned is 6 MiB, and head and tail are 1 MiB each.
    std::size_t head = aligned - start;
    std::size_t tail = span - head - size;
    if (head > 0)
        ::munmap(raw, head);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* p = reinterpret_cast<void*>(aligned);
    ::madvise(p, size, MADV_HUGEPAGE); // a hint only
    return p;
}

void UnmapHugePages(void* p, std::size_t bytes) {
    if (p != nullptr)
        ::munmap(p, HugePageRound(bytes == 0 ? 1 : bytes));
}

} // namespace quorvane
