#include "tools/url_cache.h"

#include <filesystem>
#include <vector>

namespace quorvane {

long ClearUrlCache(const std::string& cacheDir) {
    namespace fs = std::filesystem;
    if (cacheDir.empty())
        return 0;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(cacheDir, ec)))
        return 0;
    long count = 0;
    // Collected first: deleting while the iterator stands on an entry is unspecified.
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(cacheDir); it != fs::recursive_directory_iterator();
         ++it) {
        fs::file_status s = it->symlink_status();
        if (!fs::is_directory(s))
            entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        ++count;
        fs::remove(entry, ec); // an entry the engine holds or already dropped is not an error
    }
    return count;
}

} // namespace quorvane
