/*
 * Looks through /proc for another process whose executable or open descriptor is the given file.
 * Files are compared by device and inode, so a hard link or another path to the same file also
 * counts.
 */
#include "platform/file_in_use.h"

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

bool FileInUse(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return false;
    // stat follows the links in /proc to the file behind them, so no path text is compared.
    auto same = [&](const std::string& link) {
        struct stat st {};
        return ::stat(link.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
    };
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool inUse = false;
    const std::string self = std::to_string(::getpid());
    while (!inUse) {
        dirent* e = ::readdir(proc);
        if (!e)
            break;
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Only all-digit names are processes; "self" or "net" parse to 0. The caller's own process
        // does not count as a user.
        if (pid <= 0 || *end != '\0' || self == e->d_name)
            continue;
        std::string base = std::string("/proc/") + e->d_name;
        if (same(base + "/exe")) {
            inUse = true;
            break;
        }
        DIR* fds = ::opendir((base + "/fd").c_str());
        // A process that has ended meanwhile or may not be inspected yields no list and is passed
        // over.
        if (!fds)
            continue;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            if (same(base + "/fd/" + f->d_name)) {
                inUse = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return inUse;
}

} // namespace quorvane
