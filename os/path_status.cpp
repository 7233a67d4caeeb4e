/*
 * Turns stat results into plain values and removes files, reporting failure through return values
 * instead of exceptions. StatusOfEntry looks at the entry itself with lstat, while IdentityOfFile
 * follows links with stat.
 */
#include "os/path_status.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

PathStatus StatusOfEntry(const std::string& path) {
    PathStatus s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // The other fields keep their defaults, so exists stays false for any lstat failure, not
        // just a missing entry.
        s.error = errno;
        return s;
    }
    s.exists = true;
    s.regularFile = S_ISREG(st.st_mode);
    s.ownedByUs = st.st_uid == ::geteuid();
    s.permissions = st.st_mode & 07777;
    s.owner = st.st_uid;
    return s;
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // The change time also moves when content is rewritten and the modification time is then set
    // back.
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_mtim),
                        Nanoseconds(st.st_ctim)};
}

bool RemoveFile(const std::string& path, std::string* why) {
    if (::unlink(path.c_str()) == 0)
        return true;
    if (why)
        *why = std::strerror(errno);
    return false;
}

} // namespace quorvane
