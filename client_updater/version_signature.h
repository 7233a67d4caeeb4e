#pragma once
// The updater's side of the update trust rule (update/update_trust.h): the version file must be
// signed with a current release key (the build's, until key listings name others), dated no earlier than the last one accepted and valid at the
// check's time, name the client
// version folder the platform data points at, and name a client version no older than the
// highest accepted before (kept in the user's state folder, update/trust_record.h).
#include "client_updater/version_check.h"
#include "update/trust_record.h"
#include "update/update_trust.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::updater {

struct VersionFileVerdict {
    TrustDecision trust;                 // Refused: the version file is not to be used at all
    std::optional<RemoteVersion> remote; // when the file could be read
    std::string readError;               // why it could not
    bool wrongFolder = false;            // names another wgver than the platform data
};

// `keys`: the release keys now (update/key_listing_walk.h); a build without a key (trust.verdict
// Unsigned) checks nothing; `platformWgver` is the platform
// data's; `checkTime` the check's one moment (seconds since 1970, UTC). Keeps the new floor in
// `record` once everything holds.
VersionFileVerdict JudgeVersionFile(const ReleaseKeys& keys, std::string_view versionFile,
                                    const std::optional<std::string>& signatureText,
                                    const std::string& platformWgver, const TrustRecord& record,
                                    std::int64_t checkTime);

} // namespace quorvane::updater
