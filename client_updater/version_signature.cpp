#include "client_updater/version_signature.h"

namespace quorvane::updater {

VersionFileVerdict JudgeVersionFile(const ReleaseKeys& keys, std::string_view versionFile,
                                    const std::optional<std::string>& signatureText,
                                    const std::string& platformWgver, const TrustRecord& record,
                                    std::int64_t checkTime) {
    VersionFileVerdict verdict;
    verdict.remote = ParseVersionFile(std::string(versionFile), &verdict.readError);
    verdict.trust = JudgeSignedOffer(
        keys,
        {SignedOffer::Kind::kListing, versionFile, signatureText,
         verdict.remote ? std::optional<std::string>(verdict.remote->version) : std::nullopt},
        record.Read(""), checkTime);
    if (!verdict.trust.Usable() || !verdict.remote)
        return verdict;
    // The platform data is not signed: a version file from another folder than the one it names
    // is one the platform never meant.
    if (verdict.remote->wgver != platformWgver) {
        verdict.wrongFolder = true;
        return verdict;
    }
    record.Keep(verdict.trust);
    return verdict;
}

} // namespace quorvane::updater
