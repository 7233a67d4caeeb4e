/*
 * Tries the candidate folders in order of preference and returns the first that passes its check.
 * The runtime folder is only inspected, while the other two go through MakePrivateFolder. A
 * runtime folder that is unset or relative is skipped without a log line.
 */
#include "platform/window_class_folder.h"

#include "base/diag_log.h"
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

// The session's runtime folder is used as it is (it is the session's, not ours to repair):
// only when it is a real folder of this user that no one else may write to.
bool UsableRuntimeDir(const std::string& dir) {
    // lstat follows a link whose path ends in '/', so the slashes go first: "/run/x/" is tested as
    // "/run/x", and a link there fails S_ISDIR.
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st {};
    std::string why;
    // The mask 022 holds the write bits of group and others: mode 0755 passes, 0775 does not.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        why = "missing or not a folder";
    else if (st.st_uid != ::geteuid())
        why = "owned by another user";
    else if ((st.st_mode & 022) != 0)
        why = "others may write to it";
    if (why.empty())
        return true;
    Log("window class folder: XDG_RUNTIME_DIR not used (" + why + "): " + dir);
    return false;
}

bool PrivateFolder(const std::string& dir) {
    std::string why;
    if (!MakePrivateFolder(dir, &why)) {
        Log("window class folder refused (" + why + "): " + dir);
        return false;
    }
    if (!why.empty())
        Log("window class folder " + why + ": " + dir);
    return true;
}

} // namespace

std::string WindowClassFolderAt(const WindowClassFolderPlaces& places) {
    if (!places.runtimeDir.empty() && places.runtimeDir.front() == '/' && UsableRuntimeDir(places.runtimeDir))
        return WithSlash(places.runtimeDir);
    const std::string shared = WithSlash(places.sharedTmp) + "quorvane-run-" + std::to_string(::geteuid());
    if (PrivateFolder(shared))
        return WithSlash(shared);
    if (!places.cacheHome.empty()) {
        std::error_code ec;
        // The error code keeps this call from throwing; its value is not read, because
        // PrivateFolder decides below.
        std::filesystem::create_directories(WithSlash(places.cacheHome) + "quorvane", ec);
        const std::string own = WithSlash(places.cacheHome) + "quorvane/run";
        if (PrivateFolder(own))
            return WithSlash(own);
    }
    Log("window class folder: no private folder; other starts cannot be found");
    return {};
}

std::string WindowClassFolder() {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return WindowClassFolderAt({runtimeDir ? runtimeDir : "", "/tmp/", CacheHomeDirectory()});
}

} // namespace quorvane
