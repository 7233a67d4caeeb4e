#pragma once
#include <string>

namespace quorvane {

// True when a running process executes `path` or holds it open. Deleting such a file on
// Linux would succeed and leave the process on an unlinked copy, so deployment skips it,
// as a locked file would be skipped elsewhere.
bool FileInUse(const std::string& path);

} // namespace quorvane
