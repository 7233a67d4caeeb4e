/*
 * Replaces files by writing the new content to a temporary neighbour and renaming it over the
 * target. The FileReplacement constructor does all the writing, Commit renames, and the destructor
 * removes the neighbour while written_ still names it. With kSynced the content is flushed before
 * the rename and the folder after it.
 */
#include "os/file_replacement.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

FileReplacement::FileReplacement(const std::string& path, const void* bytes, std::size_t length, mode_t mode,
                                 Durability durability)
    : path_(path), written_(path + ".XXXXXX"), durability_(durability) {
    // mkostemp fills in the X's inside written_, so from here it holds the real name for the
    // rename and the cleanup.
    int fd = ::mkostemp(written_.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot create " + written_ + ": " + std::strerror(errno));
    // A throwing constructor never runs the destructor, so the file is removed here; errno is
    // saved first because close and unlink may change it.
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(written_.c_str());
        throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(err));
    };
    const char* p = static_cast<const char*>(bytes);
    std::size_t left = length;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // mkostemp creates the file as 0600; fchmod sets exactly `mode`, whatever the umask.
    if (::fchmod(fd, mode) != 0)
        fail("cannot set the mode of");
    if (durability_ == Durability::kSynced && ::fsync(fd) != 0)
        fail("cannot flush");
    // Not through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(written_.c_str());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
    }
}

FileReplacement::~FileReplacement() {
    if (!written_.empty())
        ::unlink(written_.c_str());
}

void FileReplacement::Commit() {
    if (::rename(written_.c_str(), path_.c_str()) != 0) {
        // On failure written_ keeps its name, so the destructor still removes the file.
        int err = errno;
        throw std::runtime_error("cannot replace " + path_ + ": " + std::strerror(err));
    }
    written_.clear();
    if (durability_ == Durability::kSynced)
        SyncFolderOf(path_);
}

void WriteFileReplacing(const std::string& path, const std::string& content, mode_t mode,
                        Durability durability) {
    WriteFileReplacing(path, content.data(), content.size(), mode, durability);
}

void WriteFileReplacing(const std::string& path, const void* bytes, std::size_t length, mode_t mode,
                        Durability durability) {
    FileReplacement(path, bytes, length, mode, durability).Commit();
}

bool MoveOverDurably(const std::string& from, const std::string& to, std::string* why) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        if (why)
            *why = std::strerror(errno);
        return false;
    }
    SyncFolderOf(to);
    return true;
}

void SyncFolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/", and "b" gives ".".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace quorvane
