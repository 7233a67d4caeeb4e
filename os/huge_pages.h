#pragma once
// Anonymous memory for large transient buffers, offered to the kernel for 2 MiB pages.
// A first touch of fresh memory costs one fault per page; with huge pages an 8 MiB buffer
// takes four faults instead of 2048, which on virtual machines is most of its cost.
#include <cstddef>

namespace quorvane {

constexpr std::size_t kHugePageBytes = 2u << 20;

// `bytes` rounded up to whole huge pages.
std::size_t HugePageRound(std::size_t bytes);

// Maps HugePageRound(bytes) bytes of zeroed memory on a huge-page boundary; nullptr when
// none can be had. Without huge pages the memory works the same, with more faults.
void* MapHugePages(std::size_t bytes);

// Unmaps what MapHugePages(bytes) returned.
void UnmapHugePages(void* p, std::size_t bytes);

} // namespace quorvane
