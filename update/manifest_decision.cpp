#include "update/manifest_decision.h"

#include "base/ascii_case.h"

namespace quorvane {

ManifestDecision DecideAfterManifest(const Manifest& manifest, const std::string& runningChecksum,
                                     const RolledBackRelease& rolledBack) {
    ManifestDecision d;
    if (!manifest.WellFormed())
        return d;
    const auto& pieces = manifest.pieces;
    d.version = pieces[0];
    d.checksum = LowerAscii(pieces[1]);
    const bool current = runningChecksum == d.checksum;
    // Taking a release rolled back here again would replace, die and roll back once more at
    // every start.
    if (!current && rolledBack.Names(d.version, d.checksum)) {
        d.outcome = ManifestOutcome::kRolledBackHere;
        return d;
    }
    if (current) {
        d.outcome = ManifestOutcome::kCurrent;
        return d;
    }
    d.outcome = ManifestOutcome::kDiffers;
    d.restartMode = ParseRestartMode(pieces[2]);
    d.downloadUrl = pieces[3];
    if (pieces.size() >= 6)
        d.serverInfoUrl = pieces[5];
    return d;
}

} // namespace quorvane
