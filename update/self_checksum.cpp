#include "update/self_checksum.h"

#include "app/diag_log.h"
#include "app/text_format.h"
#include "platform/paths.h"
#include "update/CrcCode.h"
#include "update/update_unit.h"

#include <sys/stat.h>

namespace quorvane {

std::string ChecksumText(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 0xFu];
    return text;
}

std::string calBufferMd5(const void* bytes, std::size_t length) {
    std::string result;
    std::uint32_t value = 0;
    if (bytes != nullptr && length > 0 && CrcOfBuffer(bytes, length, value))
        result = ChecksumText(value);
    Log(FormatText("calBufferMd5:%s", {result}));
    return result;
}

std::string calFileMd5(const std::string& path) {
    std::string result;
    struct stat st {};
    std::uint32_t value = 0;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && CrcOfFile(path, value))
        result = ChecksumText(value);
    Log(FormatText("calFileMd5:%s:%s", {result, path}));
    return result;
}

std::string calSelfMd5(bool force) {
    UpdateUnit& u = UpdateVars();
    if (force || u.SelfChecksum.empty()) {
        std::string program = RunningProgramPath();
        u.SelfChecksum = calFileMd5(program);
        Log(FormatText("calSelfMd5:%s:%s", {u.SelfChecksum, program}));
    }
    return u.SelfChecksum;
}

} // namespace quorvane
