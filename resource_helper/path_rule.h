#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::helper {

// The cache folder (see cache_folder.h) is the only place a client may name: every request
// path and every download key is resolved against it and refused when the result leaves it.
class CacheRoot {
public:
    // `root` must exist; it is made absolute with its symbolic links resolved.
    explicit CacheRoot(const std::filesystem::path& root);

    const std::filesystem::path& Root() const { return root_; }

    // Lexical step: relative paths are taken from the root, absolute ones unchanged,
    // "." and ".." resolved. Returns the path relative to the root, or nothing when the
    // path contains NUL, names the root itself, or climbs out of it.
    std::optional<std::filesystem::path> Relative(std::string_view requested) const;

    // relative() plus symbolic links: the longest existing part of the path is resolved
    // on disk and must still lie inside the root. Returns the absolute path.
    std::optional<std::filesystem::path> Resolve(std::string_view requested) const;

private:
    std::filesystem::path root_;
};

} // namespace quorvane::helper
