#pragma once
// Whether the client release a version file offers is taken on this machine, from the release
// listing the operator signs beside it ("release.ini", update/release_listing.h): the staged
// share, a halt, a critical release. The listing binds itself to the version file by its version
// and the SHA-256 of the version file's bytes. The updater knows no installed client version, so
// a minimum version never applies here; the client has one channel, "stable".
#include "client_updater/version_check.h"
#include "update/release_listing.h"
#include "update/update_trust.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::updater {

inline constexpr const char* kClientChannel = "stable";

struct ReleaseGate {
    bool take = true;          // false: the installed client starts as it is
    bool outsideShare = false; // kept back only by this place in the share
    std::string logLine;
};

// `listingText`: nothing when the site has none (a site from before the controls: the release is
// taken, as always). `trust`: the listing's signature judged as the version file's is. `place`:
// this updater's place in the share, 0 to kShareSteps - 1.
ReleaseGate JudgeReleaseGate(const std::optional<std::string>& listingText, const TrustDecision& trust,
                             std::string_view versionFile, const RemoteVersion& remote, int place);

} // namespace quorvane::updater
