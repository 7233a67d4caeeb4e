#include "update/launcher_trust.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "signing/mapped_file.h"
#include "update/key_chain.h"
#include "update/release_listing.h"
#include "update/trust_record.h"

namespace quorvane {
namespace {

// The floor of this launcher's updates: per operator build and key.
TrustRecord LauncherRecord(const std::string& key) {
    return TrustRecord("launcher " + Profile().agentName + Profile().gameCode, key);
}

} // namespace

LauncherUpdateTrust::LauncherUpdateTrust(std::string keyText, SignatureFetch fetch)
    : buildKey_(std::move(keyText)), keys_(buildKey_), fetch_(std::move(fetch)) {
    if (buildKey_.empty())
        Log("updates are unsigned: this build has no update key");
    // A key that is no key stays as it is: the rule refuses everything and says why.
    else if (signing::PublicKey::FromText(buildKey_))
        keys_ = KeptReleaseKeys(buildKey_);
}

void LauncherUpdateTrust::TakeKeyListings(const std::string& manifestUrl, const KeyListingFetch& fetch,
                                          std::int64_t checkTime) {
    if (buildKey_.empty() || !signing::PublicKey::FromText(buildKey_))
        return;
    const std::string folder = BesideManifest(manifestUrl, signing::kKeyListingsFolder);
    if (std::optional<ReleaseKeys> taken =
            WalkKeyListings(buildKey_, folder, fetch, checkTime, [](const std::string& line) { Log(line); }))
        keys_ = std::move(*taken);
}

std::optional<std::string> LauncherUpdateTrust::SignatureOf(const std::string& url) const {
    if (buildKey_.empty())
        return std::nullopt;
    return fetch_(url);
}

TrustDecision LauncherUpdateTrust::JudgeManifest(std::string_view body,
                                                 const std::optional<std::string>& signature,
                                                 const std::optional<std::string>& version,
                                                 std::int64_t checkTime) const {
    // Never the version text of the temporary state file, which anyone sharing the folder
    // could write.
    const TrustRecord record = LauncherRecord(buildKey_);
    TrustDecision decision = JudgeSignedOffer(keys_, {SignedOffer::Kind::kListing, body, signature, version},
                                              record.Read(Profile().launcherVersion), checkTime);
    if (decision.Usable() && !decision.newFloorVersion.empty() && !record.Keep(decision))
        Log("update floor not kept: " + record.Path());
    return decision;
}

TrustDecision LauncherUpdateTrust::JudgeReleaseListing(std::string_view body,
                                                       const std::optional<std::string>& signature,
                                                       const std::string& version, const std::string& channel,
                                                       std::int64_t checkTime) const {
    // A record of its own per channel: a beta listing signed later must not make the stable
    // channel's listings look old.
    const TrustRecord record(
        "launcher release listing " + channel + " " + Profile().agentName + Profile().gameCode, buildKey_);
    TrustDecision decision = JudgeSignedOffer(keys_, {SignedOffer::Kind::kListing, body, signature, version},
                                              record.Read(""), checkTime);
    if (decision.Usable() && !decision.newFloorVersion.empty() && !record.Keep(decision))
        Log("release listing floor not kept: " + record.Path());
    return decision;
}

bool LauncherUpdateTrust::NoteStaleManifest(std::int64_t checkTime) const {
    return LauncherRecord(buildKey_).NoteStale(checkTime);
}

TrustDecision LauncherUpdateTrust::JudgePatchList(std::string_view body,
                                                  const std::optional<std::string>& signature,
                                                  std::int64_t checkTime) const {
    // The version it names is bound to the manifest's by the caller; the list itself needs only
    // to be the key's and current.
    return JudgeSignedOffer(keys_, {SignedOffer::Kind::kListing, body, signature, std::nullopt}, {},
                            checkTime);
}

TrustDecision LauncherUpdateTrust::JudgeProgram(std::string_view bytes,
                                                const std::optional<std::string>& signature) const {
    return JudgeSignedOffer(keys_, {SignedOffer::Kind::kPayload, bytes, signature, {}}, {}, 0);
}

TrustDecision LauncherUpdateTrust::JudgeKeptProgram(const std::string& path, const std::string& url) const {
    if (buildKey_.empty())
        return JudgeProgram({}, std::nullopt);
    std::string error;
    auto file = signing::MappedFile::Open(path, &error);
    if (!file) {
        TrustDecision refused;
        refused.refusal = TrustRefusal::kFile;
        refused.what = "file";
        refused.reason = error;
        return refused;
    }
    return JudgeProgram(file->Bytes(), SignatureOf(url));
}

} // namespace quorvane
