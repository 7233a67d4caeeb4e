#pragma once
// The key listings of a site (signing/key_listing.h), made, signed and checked in one folder:
// the site's launcher/keys/, published beside the manifest and kept from release to release.
//
// The build's update key is root version 1 (threshold 1). Until the folder has a release-key
// listing, that key signs releases; `RotateReleaseKeys` names the release keys (signed by the
// threshold of the newest root's keys), `RotateRootKeys` the next root (signed by the threshold
// of the old root's keys and of its own) together with a release-key listing under it, since the
// launcher walks to a root only when a release-key listing names it. `CheckKeyListings` judges
// the folder as a launcher that knows only the build's key would.
#include "signing/ed25519_keys.h"
#include "signing/key_listing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::publish {

// Key listings are signed with offline keys, so they last longer than the manifest's signature.
inline constexpr int kDefaultKeyListingValidDays = 365;

struct KeyRotation {
    std::string folder;                          // the site's launcher/keys/ (made when missing)
    signing::PublicKey buildKey;                 // root version 1
    std::vector<signing::PublicKey> keys;        // the new release keys, or the new root keys
    int threshold = 1;                           // a new root's
    std::vector<signing::PrivateKey> signers;    // at least the thresholds needed
    std::vector<signing::PublicKey> releaseKeys; // a new root's release keys ("" the ones listed now)
    int validDays = kDefaultKeyListingValidDays;
    std::int64_t now = 0;
};

// What a launcher takes from the folder.
struct KeyListingsCheck {
    std::uint64_t rootVersion = 1;
    int threshold = 1;
    std::vector<signing::PublicKey> rootKeys;
    std::string rootValidUntil;       // "" the built-in root
    std::uint64_t releaseVersion = 0; // 0: no release-key listing; the root keys sign releases
    std::vector<signing::PublicKey> releaseKeys;
    std::string releaseValidUntil;
};

// Writes a new release-key listing (the next version) into the folder; the written file's name
// on success.
std::optional<std::string> RotateReleaseKeys(const KeyRotation& rotation, std::string* error);
// Writes the next root listing and a release-key listing under it, both or neither.
std::optional<std::string> RotateRootKeys(const KeyRotation& rotation, std::string* error);

// The folder judged at `now` under the build's key: every root reached by its steps, the release-key
// listing signed by the newest, none run out.
std::optional<KeyListingsCheck> CheckKeyListings(const std::string& folder,
                                                 const signing::PublicKey& buildKey, std::int64_t now,
                                                 std::string* error);

// Whether `key` is among the release keys the check found, the ones a launcher takes releases from.
bool IsCurrentReleaseKey(const KeyListingsCheck& check, const signing::PublicKey& key);

} // namespace quorvane::publish
