/*
 * Holds the one process-wide UpdateUnit, built on first use, and resets it together with the
 * session values.
 */
#include "update/update_unit.h"

#include "base/build_profile.h"
#include "base/session_state.h"

namespace quorvane {

UpdateUnit& UpdateVars() {
    static UpdateUnit unit;
    return unit;
}

void ResetUpdateUnit() {
    UpdateUnit& u = UpdateVars();
    // Cleared member by member: the atomic CopyPending makes the struct unassignable.
    u.ForceCopy = 0;
    u.LastVer.clear();
    u.LastMd5.clear();
    u.LastSrcPath.clear();
    u.LastUpdateTmp.clear();
    u.SelfChecksum.clear();
    u.UpdateTempFile.clear();
    u.WorkerUpdateMode = 0;
    u.CopyPending = false;
    u.GuiThread = std::thread::id{};
    ResetSessionValues();
}

} // namespace quorvane
