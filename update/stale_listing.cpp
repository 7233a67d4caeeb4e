/*
 * Decides, from the kept record and the check's time alone, when a stale spell is reported.
 */
#include "update/stale_listing.h"

namespace quorvane {

StaleListingStep NoteStaleListing(const StaleListingRecord& before, std::int64_t checkTime) {
    StaleListingStep step;
    step.record = before;
    // Restarting also clears the reported flag, so the new spell can be told.
    if (!before.since || *before.since > checkTime) {
        step.record = {checkTime, false};
        return step;
    }
    if (!before.reported && checkTime - *before.since >= kStaleReportAfterSeconds) {
        step.record.reported = true;
        step.reportNow = true;
    }
    return step;
}

} // namespace quorvane
