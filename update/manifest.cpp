#include "update/manifest.h"

#include "base/diag_log.h"
#include "base/ini_file.h"
#include "base/text_format.h"
#include "update/self_checksum.h"
#include "update/update_unit.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

std::string UnwrapManifestBody(std::string_view body) {
    if (body.size() > 2 && body.front() == '"' && body.back() == '"')
        body = body.substr(1, body.size() - 2);
    return std::string(body);
}

std::vector<std::string> SplitManifestPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && (text[i] == '\r' || text[i] == '\n'))
            ++i;
        std::size_t start = i;
        char quote = 0;
        for (; i < n; ++i) {
            char c = text[i];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '|' || c == '\r' || c == '\n') {
                break;
            }
        }
        if (i > start)
            pieces.emplace_back(text.substr(start, i - start));
        if (i < n)
            ++i; // the separator that ended the piece
    }
    return pieces;
}

Manifest ParseManifest(std::string_view body) {
    Manifest m;
    m.body = UnwrapManifestBody(body);
    m.pieces = SplitManifestPieces(m.body);
    return m;
}

int ParseRestartMode(std::string_view field) {
    return ParseDecimalInt(field).value_or(0);
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

namespace {

// A file left by an earlier run is only trusted when it is still a plain file of ours:
// the temporary directory may be shared with other users.
bool IsOwnRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

} // namespace

bool PendingCopyReusable(const std::string& manifestChecksum) {
    const UpdateUnit& u = UpdateVars();
    if (u.ForceCopy != 1 || u.LastUpdateTmp.empty())
        return false;
    Log(FormatText("上次还没更新:%s", {u.LastUpdateTmp}));
    if (u.LastMd5 != manifestChecksum)
        return false;
    if (calFileMd5(u.LastSrcPath) == u.LastMd5)
        return false;
    if (!IsOwnRegularFile(u.LastUpdateTmp))
        return false;
    return calFileMd5(u.LastUpdateTmp) == u.LastMd5;
}

} // namespace quorvane
