/*
 * Makes checksum texts for buffers, files and the running program, and logs the results. The
 * program's checksum can be read ahead by PrefetchSelfChecksum, which parks it in `prefetched`
 * with the file's identity; calSelfMd5 uses it up if the file is unchanged and caches the text in
 * the shared UpdateUnit. An empty text means no checksum could be made.
 */
#include "update/self_checksum.h"

#include "base/diag_log.h"
#include "base/text_format.h"
#include "os/path_status.h"
#include "platform/paths.h"
#include "update/CrcCode.h"
#include "update/update_unit.h"

#include <optional>

namespace quorvane {
namespace {

std::string FileChecksumText(const std::string& path) {
    std::uint32_t value = 0;
    if (IdentityOfFile(path) && CrcOfFile(path, value))
        return ChecksumText(value);
    return "";
}

// Written and read only by the update worker's thread.
struct Prefetched {
    std::string path;
    FileIdentity identity;
    std::string text;
};
std::optional<Prefetched> prefetched;

std::string SelfChecksumText(const std::string& program) {
    std::optional<Prefetched> taken;
    // Swapping empties the shared slot, so a prefetched value is used at most once, and a later
    // forced call reads the file again.
    taken.swap(prefetched);
    if (taken && taken->path == program) {
        std::optional<FileIdentity> now = IdentityOfFile(program);
        // A differing identity means the file was replaced or changed since the prefetch, so the
        // old text no longer describes it.
        if (now && *now == taken->identity)
            return taken->text;
    }
    return FileChecksumText(program);
}

void LogFileChecksum(const std::string& result, const std::string& path) {
    Log(FormatText("calFileMd5:%s:%s", {result, path}));
}

} // namespace

std::string calBufferMd5(const BufferChecksum& sum) {
    std::string result = sum.made ? ChecksumText(sum.value) : std::string();
    Log(FormatText("calBufferMd5:%s", {result}));
    return result;
}

std::string calBufferMd5(const void* bytes, std::size_t length) {
    BufferChecksum sum;
    // `made` stays false for a null or zero-length buffer, which the overload above turns into "".
    if (bytes != nullptr && length > 0)
        sum.made = CrcOfBuffer(bytes, length, sum.value);
    return calBufferMd5(sum);
}

std::string calFileMd5(const std::string& path) {
    std::string result = FileChecksumText(path);
    LogFileChecksum(result, path);
    return result;
}

void PrefetchSelfChecksum() {
    // Dropped first, so a prefetch that fails below leaves no older value behind.
    prefetched.reset();
    std::string program = RunningProgramPath();
    std::optional<FileIdentity> before = IdentityOfFile(program);
    std::uint32_t value = 0;
    if (!before || !CrcOfFile(program, value))
        return;
    // A file that changed while it was read may have given a mix of old and new bytes.
    std::optional<FileIdentity> after = IdentityOfFile(program);
    if (after && *after == *before)
        prefetched = Prefetched{program, *before, ChecksumText(value)};
}

std::string calSelfMd5(bool force) {
    UpdateUnit& u = UpdateVars();
    // A failed computation caches "", which counts as not cached, so the next call tries again
    // even without `force`.
    if (force || u.SelfChecksum.empty()) {
        std::string program = RunningProgramPath();
        u.SelfChecksum = SelfChecksumText(program);
        LogFileChecksum(u.SelfChecksum, program);
        Log(FormatText("calSelfMd5:%s:%s", {u.SelfChecksum, program}));
    }
    return u.SelfChecksum;
}

} // namespace quorvane
