#pragma once
// Checksum texts of the update unit: CRC-32 as 8 lower-case hexadecimal digits, "" when
// none could be made. (The names carry "Md5" for history; the value has always been
// the CRC-32 the version manifest publishes.) Each call writes one diagnostic log line.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane {

// 8 lower-case hexadecimal digits, zero-padded.
std::string ChecksumText(std::uint32_t value);

// "" for a missing or empty buffer. Logs "calBufferMd5:<result>".
std::string calBufferMd5(const void* bytes, std::size_t length);

// The same for a CRC-32 made elsewhere (for example while the bytes arrived); `made` is
// false when there was none to make, as for an empty buffer.
struct BufferChecksum {
    bool made = false;
    std::uint32_t value = 0;
};
std::string calBufferMd5(const BufferChecksum& sum);

// "" for a missing or unreadable file. Logs "calFileMd5:<result>:<path>".
std::string calFileMd5(const std::string& path);

// The running program's checksum. Computes it (and logs "calSelfMd5:<sum>:<path>") when
// `force` is set or nothing is cached; otherwise returns the cached text silently.
std::string calSelfMd5(bool force);

// Reads the running program file now, without a log line, and keeps its checksum together
// with the file's identity (device, inode, size, change times). The next computing
// calSelfMd5 takes that value, with the same log lines, when the file is still the same;
// otherwise it reads the file again. Lets the read overlap a wait that comes before.
void PrefetchSelfChecksum();

} // namespace quorvane
