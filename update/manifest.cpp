#include "update/manifest.h"

#include "base/diag_log.h"
#include "base/ini_file.h"
#include "base/text_format.h"
#include "os/path_status.h"
#include "update/self_checksum.h"
#include "update/update_unit.h"

namespace quorvane {

namespace {

// A file left by an earlier run is only trusted when it is still a plain file of ours:
// the temporary directory may be shared with other users.
bool IsOwnRegularFile(const std::string& path) {
    PathStatus st = StatusOfEntry(path);
    return st.exists && st.regularFile && st.ownedByUs;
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
