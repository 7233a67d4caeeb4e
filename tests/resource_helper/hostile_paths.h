#pragma once
// The one table of paths that try to leave the folder clients may name (the helper's cache
// folder), and the folders they aim at: the path rule's own test, the helper's commands over a
// socket and its fault tests all go through the same list, so a new way out is added once and
// checked everywhere.
#include "tests/resource_helper/helper_harness.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::test {

struct HostilePath {
    std::string path;
    // True when the name alone stays inside and only a link leads out (caught when resolved).
    bool lexicallyInside;
};

// Lays out what the table aims at: `outside` (somewhere beside `root`) with "secret.txt" and
// "dir/f.txt", and in `root` the links "linkout" (to `outside`), "fileout" (to the secret),
// "deep/up" (relative, to `outside`) and "around" (to the folder holding `root`: the game
// directory, when `root` is its cache folder).
inline void PlantEscapes(const fs::path& root, const fs::path& outside) {
    WriteFileMakingFolders(outside / "secret.txt", "secret");
    WriteFileMakingFolders(outside / "dir/f.txt", "f");
    fs::create_directories(root / "deep");
    fs::create_directory_symlink(outside, root / "linkout");
    fs::create_symlink(outside / "secret.txt", root / "fileout");
    fs::create_directory_symlink(fs::relative(outside, root / "deep"), root / "deep/up");
    fs::create_directory_symlink("..", root / "around");
}

// Every path must be refused by every command; `outside` is the folder `PlantEscapes` filled
// beside `root`. The folder holding `root` is aimed at with the names a program beside it
// loads: Qt's configuration and a plug-in folder, a previous build.
inline std::vector<HostilePath> HostilePaths(const fs::path& root, const fs::path& outside) {
    const std::string out = fs::relative(outside, root).string();
    return {
        {out + "/secret.txt", false},
        {"sub/../" + out + "/secret.txt", false},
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
        {"../qt.conf", false},
        {"../evil/platforms/libqevil.so", false},
        {"../quorvane.previous", false},
        {(root.parent_path() / "qt.conf").string(), false},
        {"around/qt.conf", true},
        {"around/evil/platforms/libqevil.so", true},
        {"around/quorvane.previous", true},
    };
}

} // namespace quorvane::test
