#include "update/manifest.h"

#include "base/diag_log.h"
#include "base/ini_file.h"
#include "base/text_format.h"
#include "os/path_status.h"
#include "update/crc32_text.h"
#include "update/update_state.h"

namespace quorvane {

namespace {

// A file left by an earlier run is only trusted when it is still a plain file of ours:
// the temporary directory may be shared with other users.
bool IsOwnRegularFile(const std::string& path) {
    PathStatus st = StatusOfEntry(path);
    return st.exists && st.regularFile && st.ownedByUs;
}

} // namespace

bool PendingCopyReusable(const StoredUpdateState& stored, const std::string& manifestChecksum) {
    if (stored.forceCopy != 1 || stored.lastSavedFile.empty())
        return false;
    Log(FormatText("上次还没更新:%s", {stored.lastSavedFile}));
    if (stored.lastChecksum != manifestChecksum)
        return false;
    if (Crc32TextOfFile(stored.lastProgramPath) == stored.lastChecksum)
        return false;
    if (!IsOwnRegularFile(stored.lastSavedFile))
        return false;
    return Crc32TextOfFile(stored.lastSavedFile) == stored.lastChecksum;
}

} // namespace quorvane
