#pragma once
#include <cstdint>

namespace quorvane {

// Milliseconds since system start (the tick count).
std::uint64_t TickCountMs();

} // namespace quorvane
