/*
 * Opens, deletes and stores files below a root directory handle without letting a link lead
 * outside it. OpenBeneath resolves the path, and the deleting and storing calls then act on a
 * single name relative to an open parent handle, so a directory renamed meanwhile cannot redirect
 * them. A descriptor returned to a caller is the caller's to close. The opening calls report
 * failure through errno, which has to be read before another call changes it.
 */
#include "resource_helper/beneath.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvane::helper {

namespace fs = std::filesystem;

namespace {

// Owns one descriptor, with a negative number for none. Copying is disabled because two owners
// would close the same number twice, the second time perhaps hitting a file opened since.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void Reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Without openat2: each component opened on its own, no link followed at all.
int OpenByComponents(int rootFd, const fs::path& relative, int flags) {
    // Starts from a duplicate, since Reset closes the handle it replaces and the caller's root
    // must stay open.
    Fd dir(fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    auto last = std::prev(relative.end());
    for (auto it = relative.begin(); it != relative.end(); ++it) {
        // EXDEV is also what openat2 reports for a path that leaves the root, so callers can test
        // for one error either way.
        if (*it == "..") {
            errno = EXDEV;
            return -1;
        }
        bool final = it == last;
        // Intermediate parts are only passed through, so O_PATH is enough for them; the caller's
        // flags apply to the last part alone.
        int f =
            openat(dir.Get(), it->c_str(), (final ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        if (f < 0)
            return -1;
        if (final)
            return f;
        dir.Reset(f);
    }
    return dir.Release();
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

bool RemoveContents(int dirFd, std::string& error);

// Tries a plain unlink first, which removes a link itself and not its target. Linux answers EISDIR
// for a directory and POSIX names EPERM, so these two lead on to emptying it. An entry already
// gone counts as removed.
bool RemoveEntry(int parentFd, const char* name, std::string& error) {
    if (unlinkat(parentFd, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM) {
        error = std::string(name) + ": " + ErrorText(errno);
        return false;
    }
    // A directory: opened without following a link, emptied through its handle.
    Fd sub(openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.Get() < 0) {
        error = std::string(name) + ": " + ErrorText(errno);
        return false;
    }
    if (!RemoveContents(sub.Get(), error))
        return false;
    if (unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        error = std::string(name) + ": " + ErrorText(errno);
        return false;
    }
    return true;
}

bool RemoveContents(int dirFd, std::string& error) {
    // closedir also closes the descriptor given to fdopendir, so the stream gets a duplicate and
    // dirFd stays the caller's.
    int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        error = ErrorText(errno);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!RemoveEntry(dirFd, entry->d_name, error)) {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may take fewer bytes than asked: with 10 given and 4 taken, the next round sends
        // the last 6.
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Opens (creating what is missing) the directory `relative`, each new level made with
// mkdirat in its parent's handle.
int MakeDirectoriesBeneath(int rootFd, const fs::path& relative) {
    if (relative.empty())
        return fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    int fd = OpenBeneath(rootFd, relative, O_RDONLY | O_DIRECTORY);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    Fd dir(fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    fs::path sofar;
    for (const auto& part : relative) {
        sofar /= part;
        // Opened from the root with the whole path so far, not from `dir`, so that a link leading
        // elsewhere beneath the root is still accepted.
        int next = OpenBeneath(rootFd, sofar, O_RDONLY | O_DIRECTORY);
        if (next < 0 && errno == ENOENT) {
            // EEXIST can mean that another process made the level first; the open that follows
            // decides whether it is usable.
            if (mkdirat(dir.Get(), part.c_str(), 0755) != 0 && errno != EEXIST)
                return -1;
            next = OpenBeneath(rootFd, sofar, O_RDONLY | O_DIRECTORY);
        }
        if (next < 0)
            return -1;
        dir.Reset(next);
    }
    return dir.Release();
}

} // namespace

int OpenBeneath(int rootFd, const fs::path& relative, int flags) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // The kernel may answer EAGAIN when a rename during the walk keeps it from vouching for a
    // "..", so the call is repeated. ENOSYS means a kernel without openat2.
    int fd;
    do
        fd = static_cast<int>(syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how));
    while (fd < 0 && errno == EAGAIN);
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    return OpenByComponents(rootFd, relative, flags);
}

int OpenParentBeneath(int rootFd, const fs::path& relative, std::string& leaf) {
    leaf = relative.filename().string();
    // Rejects what is not a named entry of the parent; a path such as "a/" has an empty file name
    // and ends here.
    if (leaf.empty() || leaf == "." || leaf == "..") {
        errno = EINVAL;
        return -1;
    }
    fs::path parent = relative.parent_path();
    if (parent.empty())
        return fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    return OpenBeneath(rootFd, parent, O_PATH | O_DIRECTORY);
}

bool DeleteFileBeneath(int rootFd, const fs::path& relative, std::string& error) {
    std::string leaf;
    Fd parent(OpenParentBeneath(rootFd, relative, leaf));
    if (parent.Get() < 0) {
        if (errno == ENOENT)
            return true;
        error = ErrorText(errno);
        return false;
    }
    if (unlinkat(parent.Get(), leaf.c_str(), 0) != 0 && errno != ENOENT) {
        error = ErrorText(errno);
        return false;
    }
    return true;
}

bool DeleteTreeBeneath(int rootFd, const fs::path& relative, std::string& error) {
    std::string leaf;
    Fd parent(OpenParentBeneath(rootFd, relative, leaf));
    struct stat st {};
    // Looks at the entry itself, so a link to a directory fails the S_ISDIR test below.
    if (parent.Get() < 0 || fstatat(parent.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = std::string("directory not found: ") + ErrorText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "not a directory";
        return false;
    }
    return RemoveEntry(parent.Get(), leaf.c_str(), error);
}

bool StoreFileBeneath(int rootFd, const fs::path& relative, std::string_view data, std::string& error) {
    static std::atomic<unsigned> counter{0};
    std::string leaf = relative.filename().string();
    if (leaf.empty() || leaf == "." || leaf == "..") {
        error = "no file name";
        return false;
    }
    Fd dir(MakeDirectoriesBeneath(rootFd, relative.parent_path()));
    if (dir.Get() < 0) {
        error = relative.parent_path().string() + ": " + ErrorText(errno);
        return false;
    }
    // The process id and the counter keep two writers of one file apart, and O_EXCL refuses a
    // leftover of the same name.
    std::string temp = leaf + ".part" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Fd file(openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.Get() < 0) {
        error = relative.string() + ": " + ErrorText(errno);
        return false;
    }
    // The bytes are on disk before the name points at them (and before the local list
    // records the file), so a power cut cannot leave a short file that counts as current.
    bool ok = WriteAll(file.Get(), data) && fsync(file.Get()) == 0;
    // Kept now because close and unlinkat can overwrite errno; the first failure is the one
    // reported.
    int saved = errno;
    if (::close(file.Release()) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && renameat(dir.Get(), temp.c_str(), dir.Get(), leaf.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlinkat(dir.Get(), temp.c_str(), 0);
        error = relative.string() + ": " + ErrorText(saved);
        return false;
    }
    // Flushing the file does not cover its new name, which is an entry of the directory.
    fsync(dir.Get());
    return true;
}

} // namespace quorvane::helper
