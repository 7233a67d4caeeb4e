#pragma once
#include <string>

namespace quorvane {

// Writes `text` as a new owner-only (0600) file at `path`, never through a link. A file
// already there (left by an earlier run in a shared folder) is removed first; only our own
// can be removed from a sticky folder, so another user's name makes this fail. Throws
// std::system_error naming `path` when the file cannot be created or written (nothing is
// left behind then).
void WriteFreshPrivateFile(const std::string& path, const std::string& text);

} // namespace quorvane
