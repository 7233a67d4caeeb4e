/*
 * Maps a regular file into memory for reading and ties the mapping to one owning object. Open does
 * all the work that can fail; after that the object only hands out a view, and moving it passes
 * the mapping on so that it is unmapped once. Views taken from it must not outlive the object that
 * holds the mapping.
 */
#include "signing/mapped_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvane::signing {

namespace {

bool Fail(std::string* error, const std::string& path, const std::string& reason) {
    if (error)
        *error = path + ": " + reason;
    return false;
}

} // namespace

std::optional<MappedFile> MappedFile::Open(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail(error, path, std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(error, path, S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file");
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // mmap() refuses a length of 0, so an empty file becomes an object without a mapping. This is
    // a success, not an error, and the destructor skips it.
    if (size == 0) {
        ::close(fd);
        return MappedFile(nullptr, 0);
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Kept before close(), which may change errno. The descriptor can be closed at once because a
    // mapping stays valid without it.
    const int mapErrno = errno;
    ::close(fd);
    if (data == MAP_FAILED) {
        Fail(error, path, std::strerror(mapErrno));
        return std::nullopt;
    }
    ::madvise(data, size, MADV_SEQUENTIAL);
    return MappedFile(static_cast<const char*>(data), size);
}

// The source is left with a null pointer, so its destructor unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this test, assigning an object to itself would unmap the memory it goes on to hold.
    if (this != &other) {
        if (data_)
            ::munmap(const_cast<char*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_)
        ::munmap(const_cast<char*>(data_), size_);
}

} // namespace quorvane::signing
