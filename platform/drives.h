#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// A place that can hold the game directory, with the bytes free for the current user.
struct DriveInfo {
    std::string root; // with trailing '/'
    std::uint64_t freeBytes = 0;
};

// The home directory first, then every writable mount point of a local disk file system.
std::vector<DriveInfo> CandidateGameRoots();

// Bytes free for the current user below `path` (0 when it cannot be measured).
std::uint64_t FreeBytesAt(const std::string& path);

} // namespace quorvane
