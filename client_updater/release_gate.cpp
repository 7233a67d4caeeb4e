#include "client_updater/release_gate.h"

#include "signing/sha256_hex.h"
#include "update/release_decision.h"

namespace quorvane::updater {
namespace {

ReleaseGate Kept(std::string line) {
    return ReleaseGate{false, false, std::move(line)};
}

} // namespace

ReleaseGate JudgeReleaseGate(const std::optional<std::string>& listingText, const TrustDecision& trust,
                             std::string_view versionFile, const RemoteVersion& remote, int place) {
    if (!listingText)
        return ReleaseGate{true, false, "release listing: none: the release is taken"};
    if (!trust.Usable())
        return Kept("release listing refused: " + trust.what + ": " + trust.reason +
                    ": the installed client is kept");
    const ParsedReleaseListing parsed = ParseReleaseListing(*listingText);
    if (parsed.LaterFormat())
        return Kept("release listing of format " + std::to_string(parsed.format) +
                    ", later than this updater reads (" + std::to_string(kReleaseListingFormat) +
                    "): the installed client is kept");
    if (!parsed.listing)
        return Kept("release listing refused: " + parsed.error + ": the installed client is kept");
    const ReleaseFacts facts{"", place, kClientChannel, remote.version, signing::Sha256Hex(versionFile)};
    const ReleaseVerdict verdict = DecideRelease(parsed.listing, facts, "");
    const std::string share = SharePercentText(parsed.listing->shareSteps) + "%";
    const std::string release = "release " + remote.version;
    switch (verdict.outcome) {
    case ReleaseOutcome::kOffered:
        return ReleaseGate{true, false,
                           verdict.critical ? release + " is critical: it is taken"
                                            : release + " offered here: place inside the share of " + share};
    case ReleaseOutcome::kHalted:
        return ReleaseGate{false, false, release + " is halted (share 0): the installed client is kept"};
    case ReleaseOutcome::kNotInShare:
        return ReleaseGate{false, true,
                           release + " not offered here yet: place beyond the share of " + share +
                               ": the installed client is kept"};
    case ReleaseOutcome::kWrongChannel:
        return Kept("release listing refused: it is for the " + parsed.listing->channel +
                    " channel, the client has only " + kClientChannel + ": the installed client is kept");
    case ReleaseOutcome::kUnbound:
    case ReleaseOutcome::kWaitForStable: // no running version: never reached
        break;
    }
    return Kept("release listing refused: it names another version file than the one served (version " +
                parsed.listing->version + "): the installed client is kept");
}

} // namespace quorvane::updater
