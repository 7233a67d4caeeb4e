#pragma once
// Whether a release the manifest offers is taken here, from its release listing
// (update/release_listing.h): the staged share, a halt, a critical release, a minimum version,
// the channel, and where the program may be downloaded from. Pure, so that every road is a row
// of a table.
#include "update/release_listing.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

enum class ReleaseOutcome {
    kOffered,
    kHalted,        // share 0: nobody (but those who must) takes it
    kNotInShare,    // this launcher's place lies beyond the share
    kWaitForStable, // left the beta channel: nothing older than what runs is taken
    kUnbound,       // the listing names another manifest (a mix of two releases' files)
    kWrongChannel,  // the listing is for the other channel
};

struct ReleaseFacts {
    std::string runningVersion;  // the running program's release version
    int place = 0;               // this launcher's place in the share, 0 to kShareSteps - 1
    std::string channel;         // "stable" or "beta"
    std::string manifestVersion; // as the manifest names it
    std::string manifestSha256;  // of the manifest's bytes as received
};

struct ReleaseVerdict {
    ReleaseOutcome outcome = ReleaseOutcome::kOffered;
    // The update question cannot be declined; why, for the log and the person.
    bool mustUpdate = false;
    bool critical = false;    // must because the release is critical
    std::string belowMinimum; // must because the running version is below this one
    // Download hosts in order: the manifest's own first, then the listing's mirrors.
    std::vector<std::string> hosts;
    bool Taken() const { return outcome == ReleaseOutcome::kOffered; }
};

// `listing`: nothing when the site publishes none (a site from before the controls): the release
// is offered to every launcher from the manifest's host, as it always was.
ReleaseVerdict DecideRelease(const std::optional<ReleaseListing>& listing, const ReleaseFacts& facts,
                             const std::string& downloadUrl);

// Whether a launcher at `place` is inside a share of `shareSteps`.
inline bool InShare(int place, int shareSteps) {
    return place < shareSteps;
}

} // namespace quorvane
