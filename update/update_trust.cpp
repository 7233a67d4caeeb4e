/*
 * Runs the checks in a fixed order: key, signature, release date, version. The first failure
 * returns its refusal, so date and version are compared only once the signature has verified. A
 * payload is done after the signature; a listing goes on, and one that names a version also yields
 * the next floor.
 */
#include "update/update_trust.h"

#include "signing/detached_signature.h"
#include "signing/release_version.h"

namespace quorvane {
namespace {

TrustDecision Refuse(std::string what, std::string reason) {
    TrustDecision d;
    d.verdict = TrustVerdict::Refused;
    d.what = std::move(what);
    d.reason = std::move(reason);
    return d;
}

// The higher of two versions; one that is not a release version does not count.
std::string HigherVersion(const std::string& a, const std::string& b) {
    // With neither a release version the result is empty, which JudgeSignedOffer takes as no
    // floor.
    if (!signing::IsReleaseVersion(a))
        return signing::IsReleaseVersion(b) ? b : std::string();
    if (!signing::IsReleaseVersion(b))
        return a;
    return *signing::CompareReleaseVersions(a, b) < 0 ? b : a;
}

} // namespace

TrustDecision JudgeSignedOffer(const std::string& keyText, const SignedOffer& offer,
                               const TrustFloor& floor) {
    if (keyText.empty()) {
        TrustDecision d;
        d.verdict = TrustVerdict::Unsigned;
        return d;
    }
    std::string error;
    auto key = signing::PublicKey::FromText(keyText, &error);
    if (!key)
        return Refuse("signature", "the build's update key is unusable: " + error);
    if (!offer.signatureText)
        return Refuse("signature", "missing signature");
    auto verified = signing::VerifySignatureFile(*key, offer.bytes, *offer.signatureText, &error);
    if (!verified)
        return Refuse("signature", error);
    TrustDecision d;
    d.verdict = TrustVerdict::Trusted;
    if (offer.kind == SignedOffer::Kind::Payload)
        return d;

    if (!verified->releaseDate)
        return Refuse("release date", "the signature carries no release date");
    const std::string& date = *verified->releaseDate;
    // Compared as text. An equal date passes, so the same listing can be accepted again.
    if (signing::IsReleaseDate(floor.storedReleaseDate) && date < floor.storedReleaseDate)
        return Refuse("release date", "released " + date + ", before the listing accepted earlier (" +
                                          floor.storedReleaseDate + ")");
    // Trusted, but both new floor fields stay empty: there is nothing here to store over the old
    // floor.
    if (!offer.version)
        return d;
    const std::string& version = *offer.version;
    if (!signing::IsReleaseVersion(version))
        return Refuse("version", "not a release version: " + version);
    const std::string lowest = HigherVersion(floor.builtInVersion, floor.storedVersion);
    if (!lowest.empty() && *signing::CompareReleaseVersions(version, lowest) < 0)
        return Refuse("version", version + " is older than " + lowest);
    // The version is at least the floor by now, so the floor never drops; on a tie it keeps its
    // text.
    d.newFloorVersion = HigherVersion(lowest, version);
    d.newReleaseDate = date;
    return d;
}

} // namespace quorvane
