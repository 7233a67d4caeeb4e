#include "update/update_unit.h"

#include "app/agentdef.h"
#include "login/server_info.h"

#include <mutex>

namespace quorvane {
namespace {

std::mutex& TextLock() {
    static std::mutex m;
    return m;
}

} // namespace

UpdateUnit& UpdateVars() {
    static UpdateUnit unit;
    return unit;
}

void ResetUpdateUnit() {
    UpdateUnit& u = UpdateVars();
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
    SetManifestServerInfoUrl("");
}

std::string CurrentLauncherVersion() {
    std::lock_guard<std::mutex> guard(TextLock());
    return Profile().LauncherVersion;
}

void SetLauncherVersion(const std::string& version) {
    std::lock_guard<std::mutex> guard(TextLock());
    Profile().LauncherVersion = version;
}

} // namespace quorvane
