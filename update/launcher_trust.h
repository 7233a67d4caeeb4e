#pragma once
// The launcher's side of the update trust rule (update/update_trust.h), the one place the update
// worker asks it: which signatures to fetch, the manifest against this launcher's floor (its
// own release and the highest accepted before, update/trust_record.h), and a program file, just
// downloaded or kept from an earlier run. The client updater asks the same rule through
// judgeVersionFile. A build without a key fetches and checks nothing.
#include "update/kept_answer.h"
#include "update/key_listing_walk.h"
#include "update/update_trust.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

class LauncherUpdateTrust {
public:
    // Gets the detached signature of what `url` serves, or nothing (logged) when it cannot be had.
    using SignatureFetch = std::function<std::optional<std::string>(const std::string& url)>;
    // Gets a key listing; with `kept`, on the condition that it changed since that answer.
    using KeyListingFetch = quorvane::KeyListingFetch;

    // `keyText`: the build's update key (base64); empty for an unsigned build, which is logged
    // ("updates are unsigned: this build has no update key"). Releases are checked against the
    // keys the key listings taken by earlier checks name (kept in the user's state folder,
    // update/key_chain_record.h), or the build's key while none were taken.
    LauncherUpdateTrust(std::string keyText, SignatureFetch fetch);

    // Brings the release keys up to date from the key listings beside the manifest at
    // `manifestUrl`, before anything signed is judged: a release-key listing that changed, and the
    // root listings it needs, taken when they hold (update/key_chain.h) and kept for later runs.
    // Whatever fails leaves the keys as they were, logged. Nothing without a key.
    void TakeKeyListings(const std::string& manifestUrl, const KeyListingFetch& fetch,
                         std::int64_t checkTime);
    // The keys releases are judged with now.
    const ReleaseKeys& Keys() const { return keys_; }

    // The signature vouching for `url`; nothing is fetched without a key.
    std::optional<std::string> SignatureOf(const std::string& url) const;

    // The manifest as received, with the version it names (nothing when it is too damaged to
    // name one), at `checkTime` (seconds since 1970, UTC, taken once per check). A trusted
    // manifest's version and date become the floor of later runs.
    TrustDecision JudgeManifest(std::string_view body, const std::optional<std::string>& signature,
                                const std::optional<std::string>& version, std::int64_t checkTime) const;
    // The check at `checkTime` ended with a manifest refused for its validity: whether the spell
    // has lasted long enough to tell the person (once; update/stale_listing.h).
    bool NoteStaleManifest(std::int64_t checkTime) const;

    // A release's patch list (update/patch_list.h) as received: signed and valid at `checkTime`
    // like a manifest, but it moves no floor (it adds nothing to what the manifest promised).
    TrustDecision JudgePatchList(std::string_view body, const std::optional<std::string>& signature,
                                 std::int64_t checkTime) const;
    // The release listing of the manifest's `version` on `channel` (update/release_listing.h), as
    // received. Its release date becomes the floor of that channel's listings: a listing older
    // than one taken before (a share raised, then replayed lower) is refused.
    TrustDecision JudgeReleaseListing(std::string_view body, const std::optional<std::string>& signature,
                                      const std::string& version, const std::string& channel,
                                      std::int64_t checkTime) const;

    // A program file as received.
    TrustDecision JudgeProgram(std::string_view bytes, const std::optional<std::string>& signature) const;

    // A download an earlier run left at `path`, against the signature `url` has now: a checksum
    // match alone could be forged. Refused (what "file") when the file cannot be read.
    TrustDecision JudgeKeptProgram(const std::string& path, const std::string& url) const;

private:
    std::string buildKey_; // the build's
    ReleaseKeys keys_;
    SignatureFetch fetch_;
};

} // namespace quorvane
