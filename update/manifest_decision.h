#pragma once
// What an update check does with a manifest the trust rule has taken, before anything is
// downloaded: a pure decision over the manifest, the running program's checksum and the release
// rolled back here, so that every road is a row of a table.
#include "update/manifest.h"
#include "update/rollback.h"

#include <optional>
#include <string>

namespace quorvane {

enum class ManifestOutcome {
    kMalformed,      // fewer than four pieces: the check fails
    kRolledBackHere, // the offered release was rolled back on this machine: not taken again
    kCurrent,        // the running program is the offered one
    kDiffers,        // another program is offered: it is fetched (or an earlier download reused)
};

struct ManifestDecision {
    ManifestOutcome outcome = ManifestOutcome::kMalformed;
    std::string version;
    std::string checksum; // the offered program's CRC-32 text, lower case
    int restartMode = 0;
    std::string downloadUrl;
    std::optional<std::string> serverInfoUrl; // the sixth piece, when there is one
};

// `runningChecksum` is the running program's CRC-32 text ("" when none could be made).
ManifestDecision DecideAfterManifest(const Manifest& manifest, const std::string& runningChecksum,
                                     const RolledBackRelease& rolledBack);

} // namespace quorvane
