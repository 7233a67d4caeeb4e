/*
 * Reads and writes whole files through POSIX descriptors, reporting failure as false plus an error
 * text. A replacement is written to a temporary file, synced if durable, renamed over the target,
 * and then the directory is synced; this order keeps a half-written file from ever carrying the
 * target's name.
 */
#include "resource_helper/file_store.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::helper {

namespace fs = std::filesystem;

namespace {

// One write may take only part of the data, so the loop moves on by what was accepted and repeats
// a call that a signal interrupted.
bool WriteFd(int fd, std::string_view data, std::string& error) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A rename changes the directory, not the file, so syncing the file alone would not make the new
// name durable. A bare file name has an empty parent, which means the working directory.
void SyncDirectoryOf(const fs::path& file) {
    fs::path dir = file.parent_path();
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

bool WriteWholeFile(const fs::path& target, std::string_view data, bool durable, std::string& error) {
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = target.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = WriteFd(fd, data, error);
    if (ok && durable && fsync(fd) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    // Some file systems report a delayed write error only at close; an earlier error text is kept.
    if (close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool ReplaceFileAtomically(const fs::path& target, std::string_view data, bool durable, std::string& error) {
    static std::atomic<unsigned> counter{0};
    fs::path temp = target;
    // The suffix keeps the temporary file in the target's directory, since rename cannot cross
    // file systems. The process id separates processes, the counter separates threads and repeated
    // calls.
    temp += ".part" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (!WriteWholeFile(temp, data, durable, error)) {
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        error = target.string() + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    if (durable)
        SyncDirectoryOf(target);
    return true;
}

bool ReadWholeFile(const fs::path& path, std::string& data, std::string& error, std::size_t maxBytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path.string() + ": " + std::strerror(errno);
        return false;
    }
    data.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        // Checked before appending, so `data` never grows past the limit; a file of exactly
        // `maxBytes` passes.
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
            error = path.string() + " larger than " + std::to_string(maxBytes) + " bytes";
            data.clear();
            close(fd);
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

} // namespace quorvane::helper
