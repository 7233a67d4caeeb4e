/*
 * Stores a private key as a PEM file and loads it again. Writing goes through a temporary file in
 * the same folder that gets its real name only once its content is on disk, and reading takes in a
 * bounded amount before handing the text to the PEM parser. Both report a failure through an
 * optional error text that begins with the path.
 */
#include "signing/key_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::signing {

namespace {

constexpr std::size_t kMaxKeyFile = 64 * 1024;

bool Fail(std::string* error, const std::string& path, const std::string& reason) {
    if (error)
        *error = path + ": " + reason;
    return false;
}

// write() may take fewer bytes than offered, so the loop goes on from where it stopped: if 120 of
// 200 bytes are taken, the next call offers the last 80. A call interrupted by a signal is
// repeated, and a result of 0 counts as failure so that the loop cannot spin.
bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool WriteNewPrivateKeyFile(const std::string& path, const PrivateKey& key, std::string* error) {
    const std::string pem = key.Pem();
    if (pem.empty())
        return Fail(error, path, "cannot encode the key");
    // The key is written under a temporary name and linked to its own name at the end: link() fails
    // on an existing file, so an existing key is never replaced and a reader never sees half a key.
    std::string temp = path + ".XXXXXX";
    // mkstemp() replaces the X's inside `temp` itself, so from here on `temp` holds the real name
    // that link() and unlink() need.
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0)
        return Fail(error, path, std::strerror(errno));
    // fsync() comes before link(), so the key's name does not appear before its content has been
    // flushed.
    bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, pem) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    // close() stands on the left of && so that the descriptor is closed even when writing has
    // failed.
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(temp.c_str());
        return Fail(error, path, std::strerror(writeErrno));
    }
    if (::link(temp.c_str(), path.c_str()) != 0) {
        // Saved first because unlink() may overwrite errno, and the EEXIST test below depends on
        // it.
        const int linkErrno = errno;
        ::unlink(temp.c_str());
        return Fail(error, path,
                    linkErrno == EEXIST ? "exists already (not replaced)" : std::strerror(linkErrno));
    }
    ::unlink(temp.c_str());
    return true;
}

std::optional<PrivateKey> ReadPrivateKeyFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, path, std::strerror(errno));
        return std::nullopt;
    }
    // One byte more than the limit: a file of 65536 bytes passes, while one of 65537 or more fills
    // the buffer and is refused without reading the rest.
    std::string pem(kMaxKeyFile + 1, '\0');
    in.read(pem.data(), static_cast<std::streamsize>(pem.size()));
    pem.resize(static_cast<std::size_t>(in.gcount()));
    // A file shorter than the buffer sets the stream's eof and fail bits, which is the normal case
    // here; only bad() means a read error.
    if (in.bad() || pem.size() > kMaxKeyFile) {
        Fail(error, path, "not a private key file");
        return std::nullopt;
    }
    std::string reason;
    auto key = PrivateKey::FromPem(pem, &reason);
    if (!key)
        Fail(error, path, reason);
    return key;
}

} // namespace quorvane::signing
