#pragma once
// Which keys sign releases, as the launcher learns it from the key listings beside the manifest
// (signing/key_listing.h). Pure: the caller fetches the listings and keeps what is taken
// (update/key_chain_record.h); the rule reads no file, no network and no clock.
//
// The build carries root version 1: its own update key, threshold 1, never running out. A root
// listing n+1 is taken only when at least the threshold of root n's keys and the threshold of its
// own keys signed it; a release-key listing only when the threshold of the root it names signed
// it, that root is reached from the one trusted by such steps (never backward), and its version
// is no lower than the one taken before. Until a release-key listing is taken the root keys sign
// releases themselves, so a site that publishes none goes on as before; once one is taken, only
// its keys do, and a key left out of it (retired) signs nothing the launcher takes. Listings run
// out: a release-key listing past its valid-until is not taken, and once the one taken, or the
// root it hangs on, has run out, every listing signed under them is refused as stale.
#include "signing/key_listing.h"
#include "update/update_trust.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

// What the launcher trusts now.
struct KeyChain {
    signing::KeyListing root; // the built-in root or the highest taken
    std::string rootText;     // that root's listing as taken; "" the built-in one
    std::optional<signing::KeyListing> release;
    std::string releaseText; // the release-key listing as taken; "" none yet
};

// Root version 1 of a build whose update key is `buildKey`.
KeyChain BuiltInKeyChain(const signing::PublicKey& buildKey);

// The chain written down before (the texts kept by earlier checks) under the build's key;
// texts that no longer read give the built-in root, or no release listing.
KeyChain KeyChainFromTexts(const signing::PublicKey& buildKey, const std::string& rootText,
                           const std::string& releaseText);

// The keys releases are signed with under `chain`, for a build whose key text is `buildKeyText`.
ReleaseKeys ReleaseKeysOf(const KeyChain& chain, const std::string& buildKeyText);

// A fresh release-key listing met: the chain it leads to, or why not.
struct KeyChainStep {
    enum class Outcome {
        kTaken,       // `chain` is the one to keep
        kUnchanged,   // the listing is the one taken already
        kLaterFormat, // a listing of a later format: the keys in use stay
        kRefused,     // `reason` says why; the keys in use stay
    };
    Outcome outcome = Outcome::kRefused;
    KeyChain chain;
    std::string reason;
    bool stale = false; // refused only for having run out, or for a date ahead of the clock
};

// `text` (nothing: it could not be had) as root listing `version`, the one after `previous`:
// signed by the threshold of `previous`'s keys and of its own. Nothing, with a reason, otherwise.
std::optional<signing::SignedKeyListing> NextRootListing(const signing::KeyListing& previous,
                                                         std::uint64_t version,
                                                         const std::optional<std::string>& text,
                                                         std::string& reason);

// The root listing of a version, fetched by the caller; nothing when it cannot be had.
using RootListingFetch = std::function<std::optional<std::string>(std::uint64_t version)>;

// How many roots one check walks at most: a listing that names a root far ahead costs requests.
inline constexpr std::uint64_t kMaxRootStepsPerCheck = 16;

// `releaseText`: the release-key listing as received; `fetchRoot` gives the roots between the
// trusted one and the one it names; `checkTime` the check's one moment (seconds since 1970).
KeyChainStep TakeReleaseKeyListing(const KeyChain& trusted, const std::string& releaseText,
                                   const RootListingFetch& fetchRoot, std::int64_t checkTime);

} // namespace quorvane
