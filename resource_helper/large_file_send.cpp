#include "resource_helper/large_file_send.h"

#include <sched.h>
#include <thread>

namespace quorvane::helper {

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Measured on loopback with a 64 MiB file against a plain copy from memory
// (bench/resource_helper): sendfile spares the helper both copies, which wins where the
// client has cores of its own, and most where the file sits in the page cache in small
// pages (copying those out costs several times more). Where client and helper share two
// cores, the client's copy out of page-sized pieces costs more than the helper saves,
// and the buffer is faster.
LargeFileSend LargeFileSendFor(unsigned cores) {
    constexpr unsigned kFewestCoresForPageCacheSend = 3;
    return cores >= kFewestCoresForPageCacheSend ? LargeFileSend::kFromPageCache
                                                 : LargeFileSend::kThroughBuffer;
}

std::optional<LargeFileSend> ParseLargeFileSend(std::string_view text) {
    if (text == "buffer")
        return LargeFileSend::kThroughBuffer;
    if (text == "page-cache")
        return LargeFileSend::kFromPageCache;
    return std::nullopt;
}

} // namespace quorvane::helper
