#include "update/launcher_trust.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "signing/mapped_file.h"
#include "update/trust_record.h"

namespace quorvane {
namespace {

// The floor of this launcher's updates: per operator build and key.
TrustRecord LauncherRecord(const std::string& key) {
    return TrustRecord("launcher " + Profile().agentName + Profile().gameCode, key);
}

} // namespace

LauncherUpdateTrust::LauncherUpdateTrust(std::string keyText, SignatureFetch fetch)
    : key_(std::move(keyText)), fetch_(std::move(fetch)) {
    if (key_.empty())
        Log("updates are unsigned: this build has no update key");
}

std::optional<std::string> LauncherUpdateTrust::SignatureOf(const std::string& url) const {
    if (key_.empty())
        return std::nullopt;
    return fetch_(url);
}

TrustDecision LauncherUpdateTrust::JudgeManifest(std::string_view body,
                                                 const std::optional<std::string>& signature,
                                                 const std::optional<std::string>& version,
                                                 std::int64_t checkTime) const {
    // Never the version text of the temporary state file, which anyone sharing the folder
    // could write.
    const TrustRecord record = LauncherRecord(key_);
    TrustDecision decision = JudgeSignedOffer(key_, {SignedOffer::Kind::kListing, body, signature, version},
                                              record.Read(Profile().launcherVersion), checkTime);
    if (decision.Usable() && !decision.newFloorVersion.empty() && !record.Keep(decision))
        Log("update floor not kept: " + record.Path());
    return decision;
}

bool LauncherUpdateTrust::NoteStaleManifest(std::int64_t checkTime) const {
    return LauncherRecord(key_).NoteStale(checkTime);
}

TrustDecision LauncherUpdateTrust::JudgeProgram(std::string_view bytes,
                                                const std::optional<std::string>& signature) const {
    return JudgeSignedOffer(key_, {SignedOffer::Kind::kPayload, bytes, signature, {}}, {}, 0);
}

TrustDecision LauncherUpdateTrust::JudgeKeptProgram(const std::string& path, const std::string& url) const {
    if (key_.empty())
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
