/*
 * Makes checksum texts for buffers, files and the running program, and logs them as they are
 * computed. SelfCrc32 holds two pieces of state, the known text and an optional prefetched result,
 * which Prefetch fills and the next computing Text consumes. Neither is locked, so both calls
 * belong on one thread.
 */
#include "update/crc32_text.h"

#include "base/diag_log.h"
#include "base/text_format.h"
#include "platform/paths.h"
#include "update/crc32.h"

namespace quorvane {
namespace {

std::string FileChecksumText(const std::string& path) {
    std::uint32_t value = 0;
    // Crc32OfFile reports success with 0 for an empty file, which gives "00000000" here, while an
    // empty buffer gives "".
    if (IdentityOfFile(path) && Crc32OfFile(path, value))
        return ChecksumText(value);
    return "";
}

void LogFileChecksum(const std::string& result, const std::string& path) {
    Log(FormatText("calFileMd5:%s:%s", {result, path}));
}

} // namespace

std::string Crc32TextOfBuffer(const BufferChecksum& sum) {
    std::string result = sum.made ? ChecksumText(sum.value) : std::string();
    Log(FormatText("calBufferMd5:%s", {result}));
    return result;
}

std::string Crc32TextOfBuffer(const void* bytes, std::size_t length) {
    BufferChecksum sum;
    if (bytes != nullptr && length > 0)
        sum.made = Crc32OfBuffer(bytes, length, sum.value);
    return Crc32TextOfBuffer(sum);
}

std::string Crc32TextOfFile(const std::string& path) {
    std::string result = FileChecksumText(path);
    LogFileChecksum(result, path);
    return result;
}

SelfCrc32::SelfCrc32(std::string known) : text_(std::move(known)) {}

void SelfCrc32::Prefetch() {
    prefetched_.reset();
    std::string program = RunningProgramPath();
    std::optional<FileIdentity> before = IdentityOfFile(program);
    std::uint32_t value = 0;
    if (!before || !Crc32OfFile(program, value))
        return;
    // A file that changed while it was read may have given a mix of old and new bytes.
    std::optional<FileIdentity> after = IdentityOfFile(program);
    if (after && *after == *before)
        prefetched_ = Prefetched{program, *before, ChecksumText(value)};
}

std::string SelfCrc32::Text(bool force) {
    // A failed computation leaves text_ empty, so the next call tries again even without `force`.
    if (!force && !text_.empty())
        return text_;
    std::string program = RunningProgramPath();
    std::optional<Prefetched> taken;
    // The swap empties prefetched_ whether or not the result is usable, so one prefetch serves at
    // most one computation.
    taken.swap(prefetched_);
    std::optional<FileIdentity> now;
    if (taken && taken->path == program && (now = IdentityOfFile(program)) && *now == taken->identity)
        text_ = taken->text;
    else
        text_ = FileChecksumText(program);
    LogFileChecksum(text_, program);
    Log(FormatText("calSelfMd5:%s:%s", {text_, program}));
    return text_;
}

} // namespace quorvane
