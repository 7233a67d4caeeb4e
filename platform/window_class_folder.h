#pragma once
// Where the sockets of window classes live. A second start believes what answers there, so the
// folder must be one that no other user can have placed anything in: $XDG_RUNTIME_DIR when it
// is a folder of the user's alone, else /tmp/quorvane-run-<uid>/, else
// <cache home>quorvane/run/, the two made with mode 0700 (platform/paths' MakePrivateFolder:
// a link, something that is no folder or a folder of another user is refused, never followed
// or used).
#include <string>

namespace quorvane {

struct WindowClassFolderPlaces {
    std::string runtimeDir; // $XDG_RUNTIME_DIR; empty when unset
    std::string sharedTmp;  // the folder all users share, "/tmp/"
    std::string cacheHome;  // the user's cache home, platform/paths' CacheHomeDirectory()
};

// The first of the places above that is safe, with a trailing '/'; empty when none is (each
// refusal is logged).
std::string WindowClassFolderAt(const WindowClassFolderPlaces& places);

// WindowClassFolderAt for this process's environment.
std::string WindowClassFolder();

} // namespace quorvane
