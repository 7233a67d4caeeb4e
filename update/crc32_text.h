#pragma once
// The update check's CRC-32 texts: 8 lower-case hexadecimal digits (update/crc32.h), "" when
// none could be made. Each computed text writes one diagnostic log line; the lines keep the
// names the log has always used for them ("calBufferMd5", "calFileMd5", "calSelfMd5").
#include "os/path_status.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// "" for a missing or empty buffer. Logs "calBufferMd5:<result>".
std::string Crc32TextOfBuffer(const void* bytes, std::size_t length);

// The same for a CRC-32 made elsewhere (for example while the bytes arrived); `made` is
// false when there was none to make, as for an empty buffer.
struct BufferChecksum {
    bool made = false;
    std::uint32_t value = 0;
};
std::string Crc32TextOfBuffer(const BufferChecksum& sum);

// "" for a missing or unreadable file. Logs "calFileMd5:<result>:<path>".
std::string Crc32TextOfFile(const std::string& path);

// The running program's CRC-32 text, kept by its one user (the update worker, on its thread).
class SelfCrc32 {
public:
    // `known`: the text an earlier run recorded for this program ("" none); returned until
    // a text is computed.
    explicit SelfCrc32(std::string known = {});

    // Computes the text (and logs "calSelfMd5:<sum>:<path>") when `force` is set or none is
    // known; otherwise returns the known text silently.
    std::string Text(bool force);

    // Reads the running program file now, without a log line, and keeps its CRC-32 together
    // with the file's identity (device, inode, size, change times). The next computing Text
    // takes that value, with the same log lines, when the file is still the same; otherwise
    // it reads the file again. Lets the read overlap a wait that comes before.
    void Prefetch();

private:
    struct Prefetched {
        std::string path;
        FileIdentity identity;
        std::string text;
    };
    std::string text_;
    std::optional<Prefetched> prefetched_;
};

} // namespace quorvane
