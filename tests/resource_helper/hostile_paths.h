#pragma once
// The one table of paths that try to leave the game directory, and the folders they aim at:
// the path rule's own test, the helper's commands over a socket and its fault tests all go
// through the same list, so a new way out is added once and checked everywhere.
#include "tests/resource_helper/helper_harness.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zhtest {

struct HostilePath {
    std::string path;
    // True when the name alone stays inside and only a link leads out (caught when resolved).
    bool lexicallyInside;
};

// Lays out what the table aims at: `outside` (beside `game`) with "secret.txt" and
// "dir/f.txt", and in `game` the links "linkout" (to `outside`), "fileout" (to the secret) and
// "deep/up" (relative, "../../outside").
inline void plantEscapes(const fs::path& game, const fs::path& outside) {
    writeFile(outside / "secret.txt", "secret");
    writeFile(outside / "dir/f.txt", "f");
    fs::create_directories(game / "deep");
    fs::create_directory_symlink(outside, game / "linkout");
    fs::create_symlink(outside / "secret.txt", game / "fileout");
    fs::create_directory_symlink("../../" + outside.filename().string(), game / "deep/up");
}

// Every path must be refused by every command; `outside` is the folder `plantEscapes` filled.
inline std::vector<HostilePath> hostilePaths(const fs::path& outside) {
    const std::string out = outside.filename().string();
    return {
        {"../" + out + "/secret.txt", false},
        {"sub/../../" + out + "/secret.txt", false},
        {(outside / "secret.txt").string(), false},
        {outside.string(), false},
        {"/etc/passwd", false},
        {"/", false},
        {"..", false},
        {".", false},
        {"sub/..", false},
        {std::string("secret.txt\0../x", 15), false},
        {"linkout/secret.txt", true},
        {"linkout/new.txt", true},
        {"linkout/dir", true},
        {"linkout", true},
        {"fileout", true},
        {"deep/up/secret.txt", true},
        {"deep/up/dir", true},
    };
}

} // namespace zhtest
