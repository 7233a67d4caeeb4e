#pragma once
// Upper bounds of the updater's downloads. Each answer is read into memory whole, so each read is
// capped: a larger answer (announced or as it arrives) fails that download and nothing of it is kept.
#include <cstdint>

namespace quorvane::updater {

struct DownloadLimits {
    std::int64_t platformDataBytes = 1 << 20;
    std::int64_t versionFileBytes = 64 << 10;
    std::int64_t signatureBytes = 4 << 10;
    std::int64_t releaseListingBytes = 16 << 10;
    // Each key listing (the release keys, a root), as the launcher caps them.
    std::int64_t keyListingBytes = 64 << 10;
    // Each of the client's two files.
    std::int64_t clientFileBytes = std::int64_t(1) << 30;
};

} // namespace quorvane::updater
