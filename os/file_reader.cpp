/*
 * Keeps a descriptor only for a path that proves to be a regular file, then hands out successive
 * reads from it.
 */
#include "os/file_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

RegularFileReader::RegularFileReader(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    // Asked of the open descriptor, so the answer concerns the very file that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

RegularFileReader::~RegularFileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

long RegularFileReader::Read(void* into, std::size_t size) {
    if (fd_ < 0)
        return -1;
    for (;;) {
        ssize_t n = ::read(fd_, into, size);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

} // namespace quorvane
