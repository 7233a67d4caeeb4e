#include "app/helper_deploy.h"

#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/text_format.h"
#include "platform/file_in_use.h"
#include "platform/paths.h"
#include "platform/port_owner.h"
#include "platform/process.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace quorvane {
namespace fs = std::filesystem;

namespace {

// "host" or "host:port" as the helper takes it: letters, digits, '-' and '.', a port of digits.
bool UsableHostEntry(const std::string& entry) {
    // Only the first colon splits the entry, so "a:1:2" leaves "1:2" as its port and fails the
    // digit test. Without a colon, substr takes the whole entry as the host.
    const std::size_t colon = entry.find(':');
    const std::string host = entry.substr(0, colon);
    if (host.empty() || host.front() == '.' || host.front() == '-')
        return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return false;
    if (colon == std::string::npos)
        return true;
    const std::string port = entry.substr(colon + 1);
    // The length limit keeps stoi from throwing: five digits give at most 99999, which fits an
    // int. "70000" passes here and is refused by the range test below.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(port);
    return value > 0 && value <= 65535;
}

// The "host[:port]" of an http or https address; "" for anything else.
std::string HostEntryOfUrl(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s = scheme;
        if (url.size() > s.size() && url.compare(0, s.size(), s) == 0) {
            const std::string rest = url.substr(s.size());
            // After the scheme, "host:81/a?b" is cut at the '/' to "host:81". With none of the
            // three characters, find_first_of returns npos and the whole rest is kept.
            return rest.substr(0, rest.find_first_of("/?#"));
        }
    }
    return {};
}

// Deletes `path` unless a process uses it; true when no file is left there.
bool RemoveForRewrite(const std::string& path) {
    if (PathExists(path) && !FileInUse(path)) {
        std::error_code ec;
        // The error code keeps a failed removal from throwing; the existence test below then
        // reports it as false.
        fs::remove(path, ec);
    }
    return !PathExists(path);
}

// The payload is already there as a plain file, byte for byte and executable. Deleting and
// writing it again would look through every process for a user of the file first.
bool HoldsPayload(const std::string& path, std::string_view payload) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status) ||
        (status.permissions() & fs::perms::owner_exec) == fs::perms::none)
        return false;
    if (fs::file_size(path, ec) != payload.size() || ec)
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string held(payload.size(), '\0');
    const bool whole = std::fread(held.data(), 1, held.size(), f) == held.size() && std::fgetc(f) == EOF;
    std::fclose(f);
    return whole && held == payload;
}

// The helper's program at `path` from `payload`, unless a process uses the file there: true when
// the payload was written there (a failed write is not noticed) or was there already.
bool PlaceHelper(const std::string& path, const std::optional<std::string_view>& payload) {
    if (payload && HoldsPayload(path, *payload))
        return true;
    if (!RemoveForRewrite(path) || !payload)
        return false;
    WriteWholeFile(path, *payload, true);
    return true;
}

} // namespace

HelperRuntime ProbeHelperRuntime() {
    return HelperRuntime{true, 4.0};
}

bool ShouldDeployHelpers(const BuildProfile& p, const RuntimeValues& r, const HelperRuntime& rt) {
    return p.clientMode == kBrowserClient && rt.hasNet2 && !r.gameDir.empty() && p.useGameDir;
}

bool WriteWholeFile(const std::string& path, std::string_view data, bool executable) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may reach the disk only at this point and fail there.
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
        if (PlaceHelper(r.gameDir + p.helperExeName, reshelper))
            p.activeHelperExeName = p.helperExeName;
        if (PlaceHelper(r.gameDir + p.helper4ExeName, reshelper4) && rt.maxNetVersion >= 4.0)
            p.activeHelperExeName = p.helper4ExeName;
    } catch (...) {
        LogCurrentFailure("deploying the resource helper");
    }
}

void DeployUpdateMovie(const BuildProfile& p, const std::string& programDir,
                       const std::optional<std::string_view>& movie) {
    if (p.clientMode != kAirClient || !p.useGameDir)
        return;
    try {
        std::string path = programDir + p.updateMovieName;
        if (RemoveForRewrite(path) && movie)
            WriteWholeFile(path, *movie, false);
    } catch (...) {
        LogCurrentFailure("deploying the update movie");
    }
}

HelperTrust HelperTrustFor(const BuildProfile& p) {
    HelperTrust trust;
    auto addHost = [&trust](const std::string& entry) {
        if (UsableHostEntry(entry) && std::find(trust.contentHosts.begin(), trust.contentHosts.end(),
                                                entry) == trust.contentHosts.end())
            trust.contentHosts.push_back(entry);
    };
    addHost(p.contentServerHost);
    addHost(p.portalHost);
    for (const std::string* url : {&p.portalUrl, &p.loginPortalUrl})
        addHost(HostEntryOfUrl(*url));
    trust.launcherPid = CurrentProcessId();
    return trust;
}

std::vector<std::string> HelperArguments(const HelperSocketAccess& access, const HelperTrust& trust) {
    std::vector<std::string> args;
    if (access.clientPort != 8485 || access.policyPort != 8586) {
        args.push_back(std::to_string(access.clientPort));
        args.push_back(std::to_string(access.policyPort));
    }
    if (!access.secret.empty()) {
        args.push_back("--ws-secret-fd=" + std::to_string(kHelperSecretFd));
        for (const std::string& origin : access.origins)
            args.push_back("--ws-origin=" + origin);
    }
    for (const std::string& host : trust.contentHosts)
        args.push_back("--content-host=" + host);
    if (trust.launcherPid > 0)
        args.push_back("--launcher-pid=" + std::to_string(trust.launcherPid));
    return args;
}

long StartHelper(const BuildProfile& p, const RuntimeValues& r, const HelperSocketAccess& access) {
    std::string path = r.gameDir + p.activeHelperExeName;
    if (!PathExists(path))
        return -1;
    const std::vector<std::string> args = HelperArguments(access, HelperTrustFor(p));
    if (access.secret.empty())
        return StartDetached(path, args, r.gameDir);
    // The secret goes through a pipe: the whole line fits its buffer.
    StartWithInput started =
        StartDetachedWithInput(path, args, r.gameDir, access.secret + "\n", kHelperSecretFd);
    if (!started.pipeError.empty())
        Log(FormatText("resource helper not started: no pipe for its secret (%s)", {started.pipeError}));
    else if (!started.inputWritten)
        Log("resource helper not started: its secret could not be written");
    return started.pid;
}

bool HelperServesPort(long pid, int port) {
    const char* why = nullptr;
    switch (LoopbackPortHolder(port, pid)) {
    case PortHolder::kProcess:
        return true;
    case PortHolder::kNotListening:
        why = "resource helper port %s: nobody listens there, no socket proxy for the pages";
        break;
    case PortHolder::kAnotherProcess:
        why = "resource helper port %s is held by another process than the started helper (%s), no socket "
              "proxy for the pages";
        break;
    case PortHolder::kAnotherUser:
        why = "resource helper port %s is held by another user's process, no socket proxy for the pages";
        break;
    }
    Log(FormatText(why, {std::to_string(port), std::to_string(pid)}));
    return false;
}

bool EndRunningHelpers(const BuildProfile& p) {
    bool allEnded = true;
    for (long pid : ProcessesNamed(p.activeHelperExeName)) {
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
