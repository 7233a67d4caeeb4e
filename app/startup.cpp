#include "app/startup.h"

#include "base/failure_log.h"
#include "base/ini_file.h"
#include "base/query_string.h"
#include "base/text_format.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <ctime>
#include <filesystem>

namespace quorvane {

void ApplyCommandLine(RuntimeValues& r, const std::vector<std::string>& args) {
    r.autoUpdateEnabled = true;
    r.startAniRequested = false;
    r.autorunRequested = false;
    if (args.empty())
        return;
    r.launchArgument = args.front();
    if (GetParam(r.launchArgument, "noupdate") == "1")
        r.autoUpdateEnabled = false;
    if (GetParam(r.launchArgument, "startani") == "1")
        r.startAniRequested = true;
    if (GetParam(r.launchArgument, "autorun") == "1")
        r.autorunRequested = true;
}

bool IsDebugBuildName(const std::string& fileName) {
    bool upxBuild =
        fileName.find("_upx_") != std::string::npos && fileName.find("login_20") != std::string::npos;
    return upxBuild || fileName == "quorvane.exe" || fileName == "kvtlogin_upx.exe";
}

std::string DebugPromptText(const BuildProfile& p) {
    return FormatText("%s(%s:%s)调试版：是否关闭自动更新??", {p.agentName, p.titleFormat, p.portalUrl});
}

std::string MakeTempTag(const BuildProfile& p) {
    return "zor_" + p.agentName;
}

std::string MakeProcessTempName(const std::string& tempDir, long pid, const std::string& tempTag) {
    // For "/tmp/", 42 and "zor_x" this gives "/tmp/aa_42.zor_x.fennic.tmp"; tempDir must bring its
    // own trailing separator.
    return tempDir + "aa" + "_" + std::to_string(pid) + "." + tempTag + ".fennic.tmp";
}

std::string ManifestRequestBase(const BuildProfile& p) {
    return p.versionManifestUrl + "?cldver=";
}

std::string MakeManifestRequestUrl(const std::string& base, std::uint64_t tickMs, long random) {
    return base + std::to_string(tickMs) + "_" + std::to_string(random);
}

void SetTempPaths(BuildProfile& p, RuntimeValues& r, const std::string& tempDir) {
    r.tempDir = tempDir;
    p.updateLogPath = tempDir + p.updateLogNameFormat;
    p.updateParamPath = tempDir + p.updateParamNameFormat;
}

RunWay DecideRunWay(const BuildProfile& p, const RuntimeValues& r, bool animationWindowExists) {
    if (p.updateMode != 1 && p.updateMode != 2)
        return RunWay::kNoWindow;
    if (r.startAniRequested && p.desktopAniEnabled)
        return animationWindowExists ? RunWay::kAnimationDuplicate : RunWay::kAnimationOnly;
    return RunWay::kNormal;
}

bool ShouldStartDesktopAni(const BuildProfile& p, bool animationWindowExists) {
    return !animationWindowExists && p.desktopAniEnabled;
}

bool UsesGlobalHotKey(const BuildProfile& p) {
    return p.clientMode != kAirClient;
}

void StartDesktopAni(const BuildProfile& p, const std::string& tempDir, const std::string& programPath) {
    try {
        namespace fs = std::filesystem;
        std::string path = tempDir + p.aniExeName;
        std::error_code ec;
        fs::copy_file(programPath, path, fs::copy_options::overwrite_existing, ec);
        IniWriteString(path + ".ini", "setup", "srcpath", programPath);
        // The argument text starts with a blank that is no part of the query string: the
        // query string alone is handed over as the one argument.
        std::string args = p.aniStartArguments;
        while (!args.empty() && args.front() == ' ')
            args.erase(args.begin());
        StartDetached(path, {args}, DirectoryOf(path));
    } catch (...) {
        LogCurrentFailure("starting the desktop animation copy");
    }
}

} // namespace quorvane
