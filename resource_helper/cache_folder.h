#pragma once

#include <filesystem>
#include <string>

namespace quorvane::helper {

// The one folder of the game directory that clients reach: every request path and every
// download key names an entry below it. The rest of the game directory (the helper's
// program files, the launcher's configuration, the version lists, the log and, when the game
// directory is the launcher's own folder, the launcher, its previous build, the updater and
// whatever the system loads from beside a program) is out of every client's reach, so no
// request can make the helper write a file that something else runs or reads as its
// configuration.
inline constexpr const char* kCacheFolderName = "cache";

// Makes the cache folder in `gameDir` when it is missing. Returns the reason it cannot be
// used (empty when it can).
std::string PrepareCacheFolder(const std::filesystem::path& gameDir);

} // namespace quorvane::helper
