#pragma once
// The release listing of a launcher release folder (update/release_listing.h): the operator's
// staged share, halt, critical flag, minimum version, channel and mirrors, signed beside the
// manifest as release.ini and release.ini.sig. Each change is a new listing signed with a later
// release date (the launcher refuses a listing older than one it took), bound to the manifest in
// the folder by its version and SHA-256.
#include "publish/listing_validity.h"
#include "signing/ed25519_keys.h"
#include "update/release_listing.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane::publish {

// What changes; what is not given stays as the folder's present listing has it (when that one is
// this key's and names this manifest), else the defaults: everyone, stable, not critical.
struct RolloutChange {
    std::optional<int> shareSteps;
    std::optional<bool> critical;
    std::optional<std::string> minimumVersion; // "" removes it
    std::optional<std::string> channel;
    std::optional<std::vector<std::string>> mirrors;
    std::string releaseDate; // "" now
    int validDays = kDefaultValidDays;
};

// The change a halt is: nobody more is offered the release, and nobody has to take it.
RolloutChange HaltChange();

// Writes the listing into `dir` (beside its loginver.html, or in a client folder beside its
// update.ver: there it binds to the version file); both files or neither. The listing
// written, or nothing with a reason.
std::optional<ReleaseListing> PublishRollout(const std::string& dir, const RolloutChange& change,
                                             const signing::PrivateKey& key, std::string* error);

struct RolloutCheck {
    ReleaseListing listing;
    std::string releaseDate;
    std::string validUntil;
};

// Reads the folder's listing back with the launcher's reader: signed by `key`, valid now, of the
// format this build reads, and naming the folder's manifest.
std::optional<RolloutCheck> VerifyRollout(const std::string& dir, const signing::PublicKey& key,
                                          std::string* error);

// "share 25%, stable, critical, minimum 1.0.9.0, mirrors a b": for the operator's terminal.
std::string DescribeListing(const ReleaseListing& listing);

} // namespace quorvane::publish
