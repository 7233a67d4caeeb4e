/*
 * Appends bytes to a file, creating it when absent, and reports whether all of them were written.
 */
#include "os/file_append.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvane {

bool AppendToFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop continues with the rest; after an
        // error, bytes already written stay in the file.
        ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return left == 0;
}

} // namespace quorvane
