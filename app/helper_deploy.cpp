#include "app/helper_deploy.h"

#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/text_format.h"
#include "platform/file_in_use.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <cstdio>
#include <filesystem>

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
    if (ok && executable) {
        std::error_code ec;
        fs::permissions(path, fs::perms(0755), ec);
    }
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

std::vector<std::string> HelperArguments(const HelperSocketAccess& access) {
    std::vector<std::string> args;
    if (access.clientPort != 8485 || access.policyPort != 8586) {
        args.push_back(std::to_string(access.clientPort));
        args.push_back(std::to_string(access.policyPort));
    }
    if (access.secret.empty())
        return args;
    args.push_back("--ws-secret-fd=" + std::to_string(kHelperSecretFd));
    for (const std::string& origin : access.origins)
        args.push_back("--ws-origin=" + origin);
    return args;
}

long StartHelper(const BuildProfile& p, const RuntimeValues& r, const HelperSocketAccess& access) {
    std::string path = r.GameDir + p.ActiveHelperExeName;
    if (!PathExists(path))
        return -1;
    if (access.secret.empty())
        return StartDetached(path, HelperArguments(access), r.GameDir);
    // The secret goes through a pipe: the whole line fits its buffer.
    StartWithInput started =
        StartDetachedWithInput(path, HelperArguments(access), r.GameDir, access.secret + "\n", kHelperSecretFd);
    if (!started.pipeError.empty())
        Log(FormatText("resource helper not started: no pipe for its secret (%s)", {started.pipeError}));
    else if (!started.inputWritten)
        Log("resource helper not started: its secret could not be written");
    return started.pid;
}

bool EndRunningHelpers(const BuildProfile& p) {
    bool allEnded = true;
    for (long pid : ProcessesNamed(p.ActiveHelperExeName)) {
        bool ended = EndProcess(pid, 3000);
        Log(FormatText(ended
                           ? "resource helper %s of an earlier start ended"
                           : "resource helper %s of an earlier start still runs: its WebSocket refuses this "
                             "run's movie, raw TCP clients are served",
                       {std::to_string(pid)}));
        allEnded = allEnded && ended;
    }
    return allEnded;
}

} // namespace quorvane
