/*
 * Carries the raw CRC register across contiguous pieces, inverting only a copy on reading so that
 * more can follow.
 */
#include "update/written_crc32.h"

#include "update/crc32.h"

namespace quorvane {

void WrittenFileCrc32::Add(std::uint64_t at, const void* bytes, std::size_t length) {
    if (at == 0) {
        register_ = 0xFFFFFFFFu;
        summed_ = 0;
        whole_ = true;
    }
    if (!whole_ || at != summed_) {
        whole_ = false;
        return;
    }
    register_ = Crc32Update(register_, bytes, length);
    summed_ += length;
}

std::optional<std::uint32_t> WrittenFileCrc32::Of(std::uint64_t size) const {
    if (!whole_ || summed_ != size)
        return std::nullopt;
    // With nothing added, size 0 gives ~0xFFFFFFFF, which is 0.
    return ~register_;
}

} // namespace quorvane
