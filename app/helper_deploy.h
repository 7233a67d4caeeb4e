#pragma once
// Deploying the embedded resource helper into the game directory, and the update movie
// beside the program for the air client.
#include "base/build_profile.h"
#include "base/runtime_values.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What the runtime probe found. The native helper needs no runtime, so the launcher's own
// probe reports a 4.0-capable one; tests feed other answers.
struct HelperRuntime {
    bool hasNet2 = false;
    double maxNetVersion = 0;
};
HelperRuntime ProbeHelperRuntime();

bool ShouldDeployHelpers(const BuildProfile& p, const RuntimeValues& r, const HelperRuntime& rt);

// Deletes and rewrites both helper files in gameDir and sets activeHelperExeName. A file
// still in use (or that could not be deleted) is left untouched and does not change the
// active name. A missing payload writes nothing.
void DeployHelpers(BuildProfile& p, const RuntimeValues& r, const HelperRuntime& rt,
                   const std::optional<std::string_view>& reshelper,
                   const std::optional<std::string_view>& reshelper4);

// The air client's update movie beside the program (only for the air client, with useGameDir).
void DeployUpdateMovie(const BuildProfile& p, const std::string& programDir,
                       const std::optional<std::string_view>& movie);

// What the helper needs to accept the game movie's WebSocket connections: this run's secret
// (hex; handed over through an inherited pipe, never on the command line) and the exact page
// origins it accepts. Without a secret the helper refuses every upgrade; raw TCP still works.
struct HelperSocketAccess {
    std::string secret;
    std::vector<std::string> origins;
    // Ports other than the defaults (8485, 8586) are passed as the two positional arguments.
    int clientPort = 8485;
    int policyPort = 8586;
};

// The descriptor number the helper reads the secret from.
inline constexpr int kHelperSecretFd = 3;

// What the launcher tells every helper it starts about whom to trust: the hosts its downloads
// may come from (the content server and the portal) and the launcher's own process (once it is
// gone, a helper without clients ends after its idle time). The launcher's files need no word:
// clients reach only the helper's cache folder.
struct HelperTrust {
    std::vector<std::string> contentHosts; // "host" or "host:port"
    long launcherPid = 0;
};

// The trust for the build profile `p` (after the operator configuration) and this process.
// Host entries the helper could not take (user info, brackets, other characters) are left
// out, so the helper always starts.
HelperTrust HelperTrustFor(const BuildProfile& p);

// The helper's command line for `access` and `trust` (no arguments without a secret,
// default ports and an empty trust).
std::vector<std::string> HelperArguments(const HelperSocketAccess& access, const HelperTrust& trust = {});

// Starts gameDir + activeHelperExeName hidden in gameDir when it exists, with
// HelperTrustFor(p); returns its process id or -1.
long StartHelper(const BuildProfile& p, const RuntimeValues& r, const HelperSocketAccess& access = {});

// True when the listening socket on 127.0.0.1:`port` belongs to the helper process `pid` this
// launcher started. A page may be handed the helper's proxy address (with the run's secret)
// only then: another user's program, or a helper left by someone else, could otherwise hold the
// port and read what the page sends. Logs why when not.
bool HelperServesPort(long pid, int port);

// Ends the helpers of activeHelperExeName's name that run now (a helper left by an earlier run
// holds another secret and, by the helper's single-instance rule, would keep serving instead
// of the one started next). One log line per helper; false when one could not be ended.
bool EndRunningHelpers(const BuildProfile& p);

// Writes `data` to `path` (mode 0755 for programs); false on failure.
bool WriteWholeFile(const std::string& path, std::string_view data, bool executable);

} // namespace quorvane
