#pragma once

#include "resource_helper/large_file_send.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvane::helper {

// Fixed times and the master policy port. Only the test suite changes them, through
// "--test-..." switches (command_line.h) that the launcher never passes; nothing is read
// from the environment.
struct Tuning {
    uint16_t masterPolicyPort = 843;
    std::chrono::milliseconds idleExit{15000};
    std::chrono::milliseconds downloadStall{45000};
    std::chrono::milliseconds saveInterval{60000};
    // A client connection must complete its first request, or its WebSocket handshake,
    // within this time; one that stays silent is closed so it holds no connection slot.
    std::chrono::milliseconds silentConnection{10000};
    std::size_t heldDownloadBytes = std::size_t(1) << 30; // all download bodies held at once
    // Client connections served at once; further ones wait in the listen backlog until one
    // ends. Each holds a socket and at times a file descriptor.
    int maxConnections = 1000;
    // How large cached files are sent; unset: chosen by the number of usable cores.
    std::optional<LargeFileSend> largeFileSend;
};

} // namespace quorvane::helper
