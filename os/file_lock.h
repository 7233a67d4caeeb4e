#pragma once
#include <string>

namespace quorvane {

// An exclusive advisory lock (flock) on the file `path`, created owner-only when missing and
// never opened through a link; held until the object goes. Other processes taking the same
// lock wait for it.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const std::string& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool Held() const { return error_.empty(); }
    // Why the lock is not held ("cannot open the lock file <path>: ..." or "cannot lock: ...").
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace quorvane
