#pragma once

#include <optional>
#include <string_view>

namespace quorvane::helper {

// How a cached file above the single-read size reaches the socket.
enum class LargeFileSend {
    // Read a piece into a buffer of the I/O thread, then send it: two copies on the
    // helper's side, but the client takes the data in large pieces.
    kThroughBuffer,
    // sendfile: the socket takes the page-cache pages themselves, no copy on the helper's
    // side; the client then copies page-sized pieces.
    kFromPageCache,
};

// The CPUs this process may run on (its affinity mask), at least 1.
unsigned UsableCores();

// The faster way on a machine where the helper may use `cores` CPUs (see the .cpp).
LargeFileSend LargeFileSendFor(unsigned cores);

// "buffer" or "page-cache" (the test switch's values).
std::optional<LargeFileSend> ParseLargeFileSend(std::string_view text);

} // namespace quorvane::helper
