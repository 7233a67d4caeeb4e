#pragma once

#include "resource_helper/content_hosts.h"
#include "resource_helper/tuning.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::helper {

inline constexpr uint16_t kDefaultClientPort = 8485; // ZOR_Prot
inline constexpr uint16_t kDefaultPolicyPort = 8586;
inline constexpr uint16_t kMasterPolicyPort = 843;

struct PortArguments {
    bool ok = true;
    uint16_t clientPort = kDefaultClientPort; // myProt
    uint16_t policyPort = kDefaultPolicyPort; // securityProt
    std::string error;                        // set when !ok
};

// The positional arguments (those not starting with "--"): none or one gives the
// defaults; two or more: client port, policy port, each a decimal integer in 1..65535;
// further ones are ignored.
PortArguments ParsePortArguments(int argc, const char* const* argv);

// Everything the command line sets: the ports and the "--name=value" switches.
//   --ws-secret-fd=N           read the WebSocket secret from inherited descriptor N
//   --ws-origin=ORIGIN         an accepted Origin of WebSocket upgrades (repeatable)
//   --content-host=HOST[:PORT] a host downloads may come from (repeatable; none: no download)
//   --launcher-pid=N           the launcher's process: once it is gone, a helper without
//                              clients ends after its idle time
//   --test-master-policy-port=N, --test-idle-exit-ms=N, --test-stall-ms=N,
//   --test-save-interval-ms=N, --test-download-memory-bytes=N, --test-max-connections=N,
//   --test-silence-ms=N, --test-large-file-send=buffer|page-cache
//                              for the test suite only; the launcher never passes them
// An unknown switch or a bad value is an error.
struct HelperArguments {
    bool ok = true;
    std::string error;
    PortArguments ports;
    Tuning tuning;
    int wsSecretFd = -1;
    std::vector<std::string> wsOrigins;
    std::vector<std::string> contentHosts; // each valid for ContentHosts::add
    long launcherPid = 0;                  // 0: not given
};
HelperArguments ParseHelperArguments(int argc, const char* const* argv);

// Parses a decimal port number 1..65535 (digits only, no sign or blanks).
bool ParsePort(const char* text, uint16_t& port);

} // namespace quorvane::helper
