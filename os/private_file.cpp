/*
 * Creates a file that must be new, writes the text in a loop that copes with short writes, and
 * reports failures as std::system_error.
 */
#include "os/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quorvane {

void WriteFreshPrivateFile(const std::string& path, const std::string& text) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0600);
    // O_EXCL refuses an existing name, links included. The name is removed and tried once more; if
    // it is still taken, the second EEXIST is thrown.
    if (fd < 0 && errno == EEXIST) {
        ::unlink(path.c_str());
        fd = ::open(path.c_str(), flags, 0600);
    }
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved before close and unlink can overwrite it.
            int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw std::system_error(err, std::generic_category(), path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        throw std::system_error(errno, std::generic_category(), path);
}

} // namespace quorvane
