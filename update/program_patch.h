#pragma once
// Applying a small update: a zstd frame made with the old program as its reference prefix
// (zstd --patch-from), decoded into memory of exactly the new program's size. Bounded by what the
// signed patch list says: a frame that claims another size, or that would write more than that,
// fails without taking more memory or disk than the listed size.
#include "update/download_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// Decodes `patch` against `oldProgram` into `out` (emptied first). False, with a reason and `out`
// emptied, when the frame is damaged, needs a reference window over `maxWindowBytes`, or does not
// make exactly `newSize` bytes.
bool ApplyProgramPatch(std::string_view oldProgram, std::string_view patch, std::uint64_t newSize,
                       std::uint64_t maxWindowBytes, DownloadBuffer& out, std::string* error);

} // namespace quorvane
