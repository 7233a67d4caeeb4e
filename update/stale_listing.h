#pragma once
// When a listing refused for its validity (run out, dated ahead of the clock, or without a
// valid-until; update/update_trust.h) is told to the person and not only logged. One refusal
// says little: a mirror a day behind, a renewal made late, a clock put right tomorrow. A refusal
// that has lasted kStaleReportAfterSeconds of the machine's clock, from the first check that
// met one, is told once; the first listing taken again starts the count afresh. Pure: the
// caller keeps the record (update/trust_record.h).
#include <cstdint>
#include <optional>

namespace quorvane {

// Two days: a weekend's lag of a mirror or of the operator's renewal stays quiet, a listing
// withheld for longer does not.
inline constexpr std::int64_t kStaleReportAfterSeconds = 2 * 24 * 3600;

struct StaleListingRecord {
    std::optional<std::int64_t> since; // the first check that refused a stale listing (seconds, UTC)
    bool reported = false;
};

struct StaleListingStep {
    StaleListingRecord record; // to keep
    bool reportNow = false;
};

// One more check that refused a stale listing at `checkTime`. A `since` after `checkTime` (the
// clock was put back) starts the count again.
StaleListingStep NoteStaleListing(const StaleListingRecord& before, std::int64_t checkTime);

} // namespace quorvane
