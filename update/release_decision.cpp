#include "update/release_decision.h"

#include "signing/release_version.h"

#include <algorithm>

namespace quorvane {
namespace {

bool Older(const std::string& version, const std::string& than) {
    const auto order = signing::CompareReleaseVersions(version, than);
    return order && *order < 0;
}

} // namespace

ReleaseVerdict DecideRelease(const std::optional<ReleaseListing>& listing, const ReleaseFacts& facts,
                             const std::string& downloadUrl) {
    ReleaseVerdict v;
    v.hosts.push_back(OriginOf(downloadUrl));
    if (!listing)
        return v;
    if (listing->version != facts.manifestVersion || listing->manifestSha256 != facts.manifestSha256) {
        v.outcome = ReleaseOutcome::kUnbound;
        return v;
    }
    if (listing->channel != facts.channel) {
        v.outcome = ReleaseOutcome::kWrongChannel;
        return v;
    }
    for (const std::string& mirror : listing->mirrors)
        if (std::find(v.hosts.begin(), v.hosts.end(), mirror) == v.hosts.end())
            v.hosts.push_back(mirror);
    // Never back to an older program, whatever else the listing says.
    if (Older(facts.manifestVersion, facts.runningVersion)) {
        v.outcome = ReleaseOutcome::kWaitForStable;
        return v;
    }
    v.critical = listing->critical;
    if (!listing->minimumVersion.empty() && Older(facts.runningVersion, listing->minimumVersion))
        v.belowMinimum = listing->minimumVersion;
    v.mustUpdate = v.critical || !v.belowMinimum.empty();
    if (v.mustUpdate)
        return v;
    if (listing->shareSteps == 0)
        v.outcome = ReleaseOutcome::kHalted;
    else if (!InShare(facts.place, listing->shareSteps))
        v.outcome = ReleaseOutcome::kNotInShare;
    return v;
}

} // namespace quorvane
