#include "app/helper_deploy.h"

#include "base/failure_log.h"
#include "platform/file_in_use.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace quorvane {
namespace fs = std::filesystem;

namespace {

// Deletes `path` unless a process uses it; true when no file is left there.
bool RemoveForRewrite(const std::string& path) {
    if (PathExists(path) && !FileInUse(path)) {
        std::error_code ec;
        fs::remove(path, ec);
    }
    return !PathExists(path);
}

} // namespace

HelperRuntime ProbeHelperRuntime() {
    return HelperRuntime{true, 4.0};
}

bool ShouldDeployHelpers(const BuildProfile& p, const RuntimeValues& r, const HelperRuntime& rt) {
    return p.ClientMode == 5 && rt.hasNet2 && !r.GameDir.empty() && p.UseGameDir;
}

bool WriteWholeFile(const std::string& path, std::string_view data, bool executable) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok && executable)
        ::chmod(path.c_str(), 0755);
    return ok;
}

void DeployHelpers(BuildProfile& p, const RuntimeValues& r, const HelperRuntime& rt,
                   const std::optional<std::string_view>& reshelper,
                   const std::optional<std::string_view>& reshelper4) {
    if (!ShouldDeployHelpers(p, r, rt))
        return;
    try {
        std::string helper = r.GameDir + p.HelperExeName;
        if (RemoveForRewrite(helper) && reshelper) {
            WriteWholeFile(helper, *reshelper, true);
            p.ActiveHelperExeName = p.HelperExeName;
        }
        std::string helper4 = r.GameDir + p.Helper4ExeName;
        if (RemoveForRewrite(helper4) && reshelper4) {
            WriteWholeFile(helper4, *reshelper4, true);
            if (rt.maxNetVersion >= 4.0)
                p.ActiveHelperExeName = p.Helper4ExeName;
        }
    } catch (...) {
        LogCurrentFailure("deploying the resource helper");
    }
}

void DeployUpdateMovie(const BuildProfile& p, const std::string& programDir,
                       const std::optional<std::string_view>& movie) {
    if (p.ClientMode != 6 || !p.UseGameDir)
        return;
    try {
        std::string path = programDir + p.UpdateMovieName;
        if (RemoveForRewrite(path) && movie)
            WriteWholeFile(path, *movie, false);
    } catch (...) {
        LogCurrentFailure("deploying the update movie");
    }
}

void StartHelper(const BuildProfile& p, const RuntimeValues& r) {
    std::string path = r.GameDir + p.ActiveHelperExeName;
    if (PathExists(path))
        StartDetached(path, {}, r.GameDir);
}

} // namespace quorvane
