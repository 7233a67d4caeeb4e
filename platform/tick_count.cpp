/*
 * Reads the monotonic clock, which changes to the wall-clock time do not move, as whole
 * milliseconds.
 */
#include "platform/tick_count.h"

#include <ctime>

namespace quorvane {

std::uint64_t TickCountMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

} // namespace quorvane
