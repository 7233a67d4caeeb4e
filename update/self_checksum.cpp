#include "update/self_checksum.h"

#include "base/diag_log.h"
#include "base/text_format.h"
#include "platform/paths.h"
#include "update/CrcCode.h"
#include "update/update_unit.h"

#include <optional>
#include <sys/stat.h>

namespace quorvane {
namespace {

// What tells a file apart from a changed or replaced one of the same name.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::string FileChecksumText(const std::string& path) {
    std::uint32_t value = 0;
    if (IdentityOf(path) && CrcOfFile(path, value))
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
    taken.swap(prefetched);
    if (taken && taken->path == program) {
        std::optional<FileIdentity> now = IdentityOf(program);
        if (now && *now == taken->identity)
            return taken->text;
    }
    return FileChecksumText(program);
}

void LogFileChecksum(const std::string& result, const std::string& path) {
    Log(FormatText("calFileMd5:%s:%s", {result, path}));
}

} // namespace

std::string ChecksumText(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 0xFu];
    return text;
}

std::string calBufferMd5(const BufferChecksum& sum) {
    std::string result = sum.made ? ChecksumText(sum.value) : std::string();
    Log(FormatText("calBufferMd5:%s", {result}));
    return result;
}

std::string calBufferMd5(const void* bytes, std::size_t length) {
    BufferChecksum sum;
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
    prefetched.reset();
    std::string program = RunningProgramPath();
    std::optional<FileIdentity> before = IdentityOf(program);
    std::uint32_t value = 0;
    if (!before || !CrcOfFile(program, value))
        return;
    // A file that changed while it was read may have given a mix of old and new bytes.
    std::optional<FileIdentity> after = IdentityOf(program);
    if (after && *after == *before)
        prefetched = Prefetched{program, *before, ChecksumText(value)};
}

std::string calSelfMd5(bool force) {
    UpdateUnit& u = UpdateVars();
    if (force || u.SelfChecksum.empty()) {
        std::string program = RunningProgramPath();
        u.SelfChecksum = SelfChecksumText(program);
        LogFileChecksum(u.SelfChecksum, program);
        Log(FormatText("calSelfMd5:%s:%s", {u.SelfChecksum, program}));
    }
    return u.SelfChecksum;
}

} // namespace quorvane
