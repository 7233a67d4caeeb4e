#include "update/launcher_trust.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "signing/mapped_file.h"
#include "update/key_chain.h"
#include "update/key_chain_record.h"
#include "update/trust_record.h"

namespace quorvane {
namespace {

// The floor of this launcher's updates: per operator build and key.
TrustRecord LauncherRecord(const std::string& key) {
    return TrustRecord("launcher " + Profile().agentName + Profile().gameCode, key);
}

} // namespace

std::string KeyListingsFolderOf(const std::string& manifestUrl) {
    std::string address = manifestUrl.substr(0, manifestUrl.find_first_of("?#"));
    return address.substr(0, address.rfind('/') + 1) + signing::kKeyListingsFolder;
}

LauncherUpdateTrust::LauncherUpdateTrust(std::string keyText, SignatureFetch fetch)
    : buildKey_(std::move(keyText)), keys_(buildKey_), fetch_(std::move(fetch)) {
    if (buildKey_.empty())
        Log("updates are unsigned: this build has no update key");
    // A key that is no key stays as it is: the rule refuses everything and says why.
    else if (signing::PublicKey::FromText(buildKey_))
        keys_ = ReleaseKeysOf(KeyChainRecord(buildKey_).Read(), buildKey_);
}

void LauncherUpdateTrust::TakeKeyListings(const std::string& manifestUrl, const KeyListingFetch& fetch,
                                          std::int64_t checkTime) {
    if (buildKey_.empty() || !signing::PublicKey::FromText(buildKey_))
        return;
    const KeyChainRecord record(buildKey_);
    const KeyChain trusted = record.Read();
    const std::string folder = KeyListingsFolderOf(manifestUrl);
    const std::string address = folder + signing::kReleaseKeyListingName;
    const KeptAnswer kept = record.ReadAnswer();
    const KeyListingAnswer answer = fetch(address, kept.Usable() ? &kept : nullptr);
    const std::string stays =
        trusted.release ? "the keys taken before stay" : "the build's key signs releases";
    switch (answer.status) {
    case KeyListingAnswer::Status::kNotModified:
        return;
    case KeyListingAnswer::Status::kMissing:
        if (trusted.release)
            Log("release-key listing missing at " + address + ": " + stays);
        return;
    case KeyListingAnswer::Status::kFailed:
        Log("release-key listing not fetched: " + answer.error + ": " + stays);
        return;
    case KeyListingAnswer::Status::kGot:
        break;
    }
    const KeyChainStep step = TakeReleaseKeyListing(
        trusted, answer.body,
        [&](std::uint64_t version) -> std::optional<std::string> {
            const std::string rootAddress = folder + signing::RootKeyListingName(version);
            const KeyListingAnswer root = fetch(rootAddress, nullptr);
            if (root.status == KeyListingAnswer::Status::kGot)
                return root.body;
            Log("root key listing not fetched: " + rootAddress + ": " +
                (root.status == KeyListingAnswer::Status::kMissing ? std::string("missing") : root.error));
            return std::nullopt;
        },
        checkTime);
    const KeptAnswer validators{"", answer.etag, answer.lastModified, answer.body, std::nullopt};
    switch (step.outcome) {
    case KeyChainStep::Outcome::kUnchanged:
        record.Keep(trusted, validators);
        return;
    case KeyChainStep::Outcome::kLaterFormat:
        Log("release-key listing of a later format: " + step.reason + ": the keys in use stay");
        return;
    case KeyChainStep::Outcome::kRefused:
        Log("release-key listing refused: " + step.reason + ": " + stays);
        return;
    case KeyChainStep::Outcome::kTaken:
        break;
    }
    keys_ = ReleaseKeysOf(step.chain, buildKey_);
    Log("release keys taken: release-key listing " + std::to_string(step.chain.release->version) +
        " under root " + std::to_string(step.chain.root.version) + ", " + std::to_string(keys_.keys.size()) +
        " keys, valid until " + step.chain.release->validUntil);
    if (!record.Keep(step.chain, validators))
        Log("release keys not kept: " + record.Path());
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
