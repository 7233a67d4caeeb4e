/*
 * Writes a complete temporary file beside the target, then renames it over the target. The
 * constructor does all the writing, Commit() does the rename, and the destructor removes a file
 * that was never committed. The temporary name in written_ links the three: while it is non-empty,
 * there is still something to delete.
 */
#include "update/safe_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

FileReplacement::FileReplacement(const std::string& path, const void* bytes, std::size_t length, mode_t mode)
    : path_(path), written_(path + ".XXXXXX") {
    int fd = ::mkostemp(written_.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot create " + written_ + ": " + std::strerror(errno));
    // The destructor does not run when the constructor throws, so the cleanup happens here. errno
    // is saved first because close and unlink may overwrite it.
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(written_.c_str());
        throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(err));
    };
    const char* p = static_cast<const char*>(bytes);
    std::size_t left = length;
    // write may accept fewer bytes than asked, so the loop advances by n; a call interrupted by a
    // signal is repeated.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // mkostemp creates the file with mode 0600; fchmod sets the requested bits regardless of the
    // umask.
    if (::fchmod(fd, mode) != 0)
        fail("cannot set the mode of");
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
        int err = errno;
        throw std::runtime_error("cannot replace " + path_ + ": " + std::strerror(err));
    }
    // Disarms the destructor. After a failed rename the name stays set, so the temporary file is
    // still removed.
    written_.clear();
}

void WriteFileReplacing(const std::string& path, const std::string& content, mode_t mode) {
    WriteFileReplacing(path, content.data(), content.size(), mode);
}

void WriteFileReplacing(const std::string& path, const void* bytes, std::size_t length, mode_t mode) {
    FileReplacement(path, bytes, length, mode).Commit();
}

} // namespace quorvane
