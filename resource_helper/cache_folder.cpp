#include "resource_helper/cache_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quorvane::helper {

std::string PrepareCacheFolder(const std::filesystem::path& gameDir) {
    const std::filesystem::path folder = gameDir / kCacheFolderName;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return std::strerror(errno);
    // A link the user made to keep the cache elsewhere counts as the folder.
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "not a folder";
    return {};
}

} // namespace quorvane::helper
