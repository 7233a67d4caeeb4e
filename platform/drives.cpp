#include "platform/drives.h"

#include "platform/paths.h"

#include <fstream>
#include <set>
#include <sstream>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorvane {
namespace {

bool IsLocalDiskFileSystem(const std::string& type) {
    static const std::set<std::string> kLocal = {"ext2", "ext3",  "ext4",     "xfs",    "btrfs",
                                                 "f2fs", "jfs",   "reiserfs", "vfat",   "exfat",
                                                 "ntfs", "ntfs3", "zfs",      "overlay"};
    return kLocal.count(type) > 0;
}

// /proc/mounts escapes blanks and a few other bytes as \ooo.
std::string UnescapeMountPath(const std::string& s) {
    // Three octal digits make one byte: for \040, v goes 0, 4, 32, which is a blank. A backslash
    // without three octal digits after it is copied unchanged.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (int k = 1; k <= 3; ++k) {
                char c = s[i + k];
                if (c < '0' || c > '7') {
                    ok = false;
                    break;
                }
                v = v * 8 + (c - '0');
            }
            if (ok) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace

std::uint64_t FreeBytesAt(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0)
        return 0;
    // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000. The cast comes first so that the product is 64 bits wide.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::vector<DriveInfo> CandidateGameRoots() {
    std::vector<DriveInfo> roots;
    std::set<std::string> seen;
    std::string home = HomeDirectory();
    roots.push_back({home, FreeBytesAt(home)});
    seen.insert(home);
    std::ifstream mounts("/proc/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, dir, type;
        if (!(fields >> device >> dir >> type))
            continue;
        if (!IsLocalDiskFileSystem(type))
            continue;
        dir = UnescapeMountPath(dir);
        if (dir.back() != '/')
            dir += '/';
        // The slash is added before this test so that one directory has one spelling in the set. A
        // path mounted twice, or a home directory that is itself a mount point, is listed once.
        if (!seen.insert(dir).second || ::access(dir.c_str(), W_OK) != 0)
            continue;
        roots.push_back({dir, FreeBytesAt(dir)});
    }
    return roots;
}

} // namespace quorvane
