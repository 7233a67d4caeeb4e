#pragma once
#include <cstddef>
#include <string>

namespace quorvane {

// Reads a regular file from its start, piece by piece. A plain read-only open takes no
// lock, so a file that another process (or this one, for its own program file) holds open
// for writing is still read.
class RegularFileReader {
public:
    explicit RegularFileReader(const std::string& path);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // False when the path cannot be opened or is not a regular file.
    bool IsOpen() const { return fd_ >= 0; }
    // Up to `size` bytes into `into`: the count read, 0 at the end, -1 on a read error.
    long Read(void* into, std::size_t size);

private:
    int fd_ = -1;
};

} // namespace quorvane
