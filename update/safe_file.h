#pragma once
#include <string>
#include <sys/types.h>

namespace quorvane {

// Replaces `path` with `content`: writes a fresh file beside it (created exclusively, so
// nothing another user placed there is ever written through) and renames it over `path`.
// Readers see the old or the new file, never a half-written one. Throws
// std::runtime_error with the reason when any step fails.
void WriteFileReplacing(const std::string& path, const std::string& content, mode_t mode);

} // namespace quorvane
