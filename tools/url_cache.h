#pragma once
// The browser engine keeps its HTTP cache as files below one folder (the profile's cache
// path). Clearing it here is the in-process half of the cleaner; the script does the rest.
#include <string>

namespace quorvane {

// Deletes every file below `cacheDir` (folders stay, the engine recreates entries) and
// returns how many entries were visited. A missing or empty folder gives 0. Symbolic
// links are removed, never followed. A folder that cannot be read throws
// std::filesystem::filesystem_error; entries already deleted stay deleted.
long ClearUrlCache(const std::string& cacheDir);

} // namespace quorvane
