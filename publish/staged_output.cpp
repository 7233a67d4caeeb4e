/*
 * Writes a group of files under temporary names and renames them once all are complete. Each Add
 * makes sure the folder exists, writes and flushes one temporary file and records it; Commit then
 * renames the recorded files in that order. The destructor uses the same records to remove
 * temporary files and folders made here if Commit did not finish.
 */
#include "publish/staged_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::publish {

namespace {

bool Fail(std::string* error, const std::string& path, const std::string& reason) {
    if (error)
        *error = path + ": " + reason;
    return false;
}

// write may take only part of the data, so the rest is offered again; a call interrupted by a
// signal is repeated. A result of zero counts as failure, which keeps the loop from running
// forever.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be used as a folder.
std::string ParentDir(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path ending in a slash gives an empty name; ProgramFileName relies on this to refuse such
// addresses.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

StagedOutput::StagedOutput(std::string dir) : dir_(dir.empty() ? "." : std::move(dir)) {}

StagedOutput::~StagedOutput() {
    for (const auto& file : staged_) {
        if (!committed_)
            ::unlink(file.temp.c_str());
    }
    if (!committed_) {
        // Backwards, because parents were recorded before their children and a folder can only be
        // removed once it is empty.
        for (auto it = createdDirs_.rbegin(); it != createdDirs_.rend(); ++it)
            ::rmdir(it->c_str()); // only succeeds while empty
    }
}

// Runs on each Add; once the folder exists, the first stat settles it.
bool StagedOutput::EnsureDir(std::string* error) {
    struct stat st {};
    if (::stat(dir_.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) || Fail(error, dir_, "not a folder");
    // Create the missing parents first, remembering each one made here.
    std::vector<std::string> missing;
    // Climbs until something exists: for "out/a/b" with only "out" present, it collects "out/a/b"
    // and "out/a", which the loop below creates in reverse order.
    for (std::string d = dir_; ::stat(d.c_str(), &st) != 0; d = ParentDir(d)) {
        if (errno != ENOENT)
            return Fail(error, d, std::strerror(errno));
        missing.push_back(d);
        if (d == "." || d == "/")
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST)
            return Fail(error, *it, std::strerror(errno));
        createdDirs_.push_back(*it);
    }
    return true;
}

bool StagedOutput::Add(const std::string& name, std::string_view bytes, std::string* error, mode_t mode) {
    // A slash or a dot name would place the file outside the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return Fail(error, name, "not a file name");
    if (!EnsureDir(error))
        return false;
    const std::string final = dir_ + "/" + name;
    // The temporary file lies in the target folder because rename cannot cross file systems.
    // mkstemp replaces the six X's in place, so `temp` holds the real name afterwards.
    std::string temp = dir_ + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Fail(error, dir_, std::strerror(errno));
    // Recorded before the first write, so the destructor also removes a file whose writing fails.
    staged_.push_back({temp, final});
    // mkstemp creates files with mode 0600, so the wanted mode is set explicitly. The flush comes
    // before any rename, so a final name does not get to point at unwritten data.
    const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close may change errno, so the reason for a failed write is saved first.
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written)
        return Fail(error, final, std::strerror(written ? errno : writeErrno));
    return true;
}

bool StagedOutput::Commit(std::string* error) {
    for (const auto& file : staged_) {
        if (::rename(file.temp.c_str(), file.final.c_str()) != 0)
            return Fail(error, file.final, std::strerror(errno));
    }
    // Set only after the last rename; from here on the destructor removes nothing.
    committed_ = true;
    return true;
}

} // namespace quorvane::publish
