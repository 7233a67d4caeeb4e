/*
 * Decides whether signed update data may be used, as one chain of checks in which the first
 * failure returns a refusal. The order is key, signature, and then, for a listing only, dates and
 * version against what earlier runs accepted. Nothing is stored here: a trusted listing that names
 * a version hands back the raised floor and its date for the caller to keep.
 */
#include "update/update_trust.h"

#include "signing/detached_signature.h"
#include "signing/release_date.h"
#include "signing/release_version.h"

namespace quorvane {
namespace {

// The floor fields stay empty in a refusal, so a refused offer gives the caller nothing to keep.
TrustDecision Refuse(TrustRefusal refusal, std::string reason) {
    TrustDecision d;
    d.verdict = TrustVerdict::kRefused;
    d.refusal = refusal;
    switch (refusal) {
    case TrustRefusal::kSignature:
        d.what = "signature";
        break;
    case TrustRefusal::kReleaseDate:
        d.what = "release date";
        break;
    case TrustRefusal::kVersion:
        d.what = "version";
        break;
    case TrustRefusal::kValidity:
        d.what = "validity";
        break;
    case TrustRefusal::kFile:
        d.what = "file";
        break;
    case TrustRefusal::kNone:
        break;
    }
    d.reason = std::move(reason);
    return d;
}

// The higher of two versions; one that is not a release version does not count.
std::string HigherVersion(const std::string& a, const std::string& b) {
    // Both texts are tested before the comparison below, whose result is dereferenced unchecked.
    // If neither is a release version the result is empty, meaning no floor; on a tie `a` is
    // returned.
    if (!signing::IsReleaseVersion(a))
        return signing::IsReleaseVersion(b) ? b : std::string();
    if (!signing::IsReleaseVersion(b))
        return a;
    return *signing::CompareReleaseVersions(a, b) < 0 ? b : a;
}

} // namespace

TrustDecision JudgeSignedOffer(const std::string& keyText, const SignedOffer& offer, const TrustFloor& floor,
                               std::int64_t checkTime) {
    if (keyText.empty()) {
        TrustDecision d;
        d.verdict = TrustVerdict::kUnsigned;
        return d;
    }
    std::string error;
    auto key = signing::PublicKey::FromText(keyText, &error);
    // A key that is present but unreadable refuses the offer; only an empty key text takes the
    // unsigned path above.
    if (!key)
        return Refuse(TrustRefusal::kSignature, "the build's update key is unusable: " + error);
    if (!offer.signatureText)
        return Refuse(TrustRefusal::kSignature, "missing signature");
    auto verified = signing::VerifySignatureFile(*key, offer.bytes, *offer.signatureText, &error);
    if (!verified)
        return Refuse(TrustRefusal::kSignature, error);
    TrustDecision d;
    d.verdict = TrustVerdict::kTrusted;
    if (offer.kind == SignedOffer::Kind::kPayload)
        return d;

    if (!verified->releaseDate)
        return Refuse(TrustRefusal::kReleaseDate, "the signature carries no release date");
    const std::string& date = *verified->releaseDate;
    const std::string now = signing::ReleaseDateAt(checkTime);
    if (!verified->validUntil)
        return Refuse(TrustRefusal::kValidity,
                      "the signature carries no valid-until (signed by an older tool: renew the listing)");
    // The allowance is 86400 seconds: a listing dated 23 hours ahead passes, one dated 25 hours
    // ahead is refused. The expiry test below gets no such allowance.
    const std::int64_t latestRelease = checkTime + kListingClockSkewSeconds;
    if (*signing::ReleaseDateSeconds(date) > latestRelease)
        return Refuse(TrustRefusal::kValidity,
                      "released " + date + ", ahead of this machine's clock (" + now + ")");
    if (*signing::ReleaseDateSeconds(*verified->validUntil) < checkTime)
        return Refuse(TrustRefusal::kValidity,
                      "valid until " + *verified->validUntil + ", ran out before this check (" + now + ")");
    // A date kept from a listing that was itself dated too far ahead (taken before such listings
    // were refused) would make every later listing look older until then: it no longer counts.
    const auto stored = signing::ReleaseDateSeconds(floor.storedReleaseDate);
    // An equal date passes, so the listing accepted last time can be judged again.
    if (stored && *stored <= latestRelease && date < floor.storedReleaseDate)
        return Refuse(TrustRefusal::kReleaseDate, "released " + date +
                                                      ", before the listing accepted earlier (" +
                                                      floor.storedReleaseDate + ")");
    // Trusted, but with no version or date to keep, so the stored floor stays as it was.
    if (!offer.version)
        return d;
    const std::string& version = *offer.version;
    if (!signing::IsReleaseVersion(version))
        return Refuse(TrustRefusal::kVersion, "not a release version: " + version);
    const std::string lowest = HigherVersion(floor.builtInVersion, floor.storedVersion);
    // An equal version passes; an empty `lowest` skips the comparison.
    if (!lowest.empty() && *signing::CompareReleaseVersions(version, lowest) < 0)
        return Refuse(TrustRefusal::kVersion, version + " is older than " + lowest);
    // The version has reached `lowest` by now, so the floor can rise or stay, not fall.
    d.newFloorVersion = HigherVersion(lowest, version);
    d.newReleaseDate = date;
    return d;
}

} // namespace quorvane
