#pragma once
// The CRC-32 of a file summed from the pieces written into it, as they were written: a download
// checked this way is not read back from the disk. Only a file summed whole, from its first byte
// to its last in order, gives a value; one continued from bytes an earlier run kept gives none,
// and is read back instead.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvane {

class WrittenFileCrc32 {
public:
    // A piece written at `at`: one at 0 begins the file anew; one anywhere but the end of what was
    // summed so far leaves the file's sum unknown until it begins anew.
    void Add(std::uint64_t at, const void* bytes, std::size_t length);
    // The checksum of the file, when it holds exactly the `size` bytes summed.
    std::optional<std::uint32_t> Of(std::uint64_t size) const;

private:
    std::uint32_t register_ = 0xFFFFFFFFu;
    std::uint64_t summed_ = 0;
    bool whole_ = true;
};

} // namespace quorvane
