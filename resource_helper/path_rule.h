#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorhelper {

// The game directory is the only place a client may name: every request path and every
// download key is resolved against it and refused when the result leaves it.
class GameDirectory {
public:
    // `root` must exist; it is made absolute with its symbolic links resolved.
    // `ownedNames`: names directly in the root that only the launcher writes (its
    // programs, the helper's own files), besides those every game directory has (see
    // ownedByLauncher).
    explicit GameDirectory(const std::filesystem::path& root, std::vector<std::string> ownedNames = {});

    const std::filesystem::path& root() const { return root_; }

    // Lexical step: relative paths are taken from the root, absolute ones unchanged,
    // "." and ".." resolved. Returns the path relative to the root, or nothing when the
    // path contains NUL, names the root itself, or climbs out of it.
    std::optional<std::filesystem::path> relative(std::string_view requested) const;

    // relative() plus symbolic links: the longest existing part of the path is resolved
    // on disk and must still lie inside the root. Returns the absolute path.
    std::optional<std::filesystem::path> resolve(std::string_view requested) const;

    // True when the relative path `relative` (as relative() gives it) is, or lies in, a
    // name the launcher owns: the operator configuration ("*_pm_config.ini"), the player
    // folder ("flashplayer"), the version lists ("updatelist.dat" and its companions),
    // the helper's log, and the names given at construction; also when a symbolic link
    // on the way leads to one of them. Letter case is not considered. No request may
    // write or delete such a name.
    bool ownedByLauncher(const std::filesystem::path& relative) const;

private:
    bool ownedName(const std::filesystem::path& name) const;

    std::filesystem::path root_;
    std::vector<std::string> ownedNames_; // lower case
};

} // namespace zorhelper
