/*
 * Takes a whole-file flock in the constructor and drops it by closing the descriptor in the
 * destructor. Failures are kept as text, not thrown, so callers must check Held() first.
 */
#include "os/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvane {

ExclusiveFileLock::ExclusiveFileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = "cannot open the lock file " + path + ": " + std::strerror(errno);
        return;
    }
    // A signal can interrupt the blocking wait; EINTR starts it again.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error_ = std::string("cannot lock: ") + std::strerror(errno);
            return;
        }
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace quorvane
