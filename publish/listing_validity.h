#pragma once
// How long a signed listing (the launcher's manifest, the client's version file) stays valid, and
// its renewal. The launcher and the client updater refuse a listing past its valid-until (see
// update/update_trust.h), so the operator re-signs each listing before then: `renew` writes a new
// signature file for the same listing bytes and release date with a later valid-until, no new
// release needed.
#include "signing/detached_signature.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::publish {

// A month: renewed weekly (from cron), a forgotten renewal still leaves weeks to notice, and a
// replayed listing hides later releases for at most that long.
inline constexpr int kDefaultValidDays = 30;
// A listing valid for longer than this is no longer a listing that runs out.
inline constexpr int kMaxValidDays = 366;

// "--valid-days" as given ("" = the default); nothing for anything but a whole number of days
// from 1 to kMaxValidDays.
std::optional<int> ParseValidDays(const std::string& text);

// The dates a listing is signed with at `now`: released `releaseDate` ("" = now), valid until
// `validDays` days after now. Nothing with a reason when the release date is no date or lies
// after the valid-until.
std::optional<signing::ListingDates> ListingDatesAt(const std::string& releaseDate, int validDays,
                                                    std::int64_t now, std::string* error);

// Whether a listing whose signature file `signaturePath` holds `signatureText` would be taken at
// `now` by the launcher's and the updater's rule: signed by `key`, dated, not run out, not dated
// ahead of the clock. False with a reason naming the signature file.
bool CheckListingValidity(const signing::PublicKey& key, std::string_view listing,
                          const std::string& signatureText, const std::string& signaturePath,
                          std::int64_t now, std::string* error);

// Re-signs the listing at `listingPath` (its signature file beside it) with its release date kept
// and a valid-until `validDays` days after `now`. The present signature must be `key`'s, over the
// listing as it is, and carry a release date: renewing never vouches for bytes the key did not sign.
// The signature file is replaced whole or not at all. The new dates on success.
std::optional<signing::ListingDates> RenewListing(const std::string& listingPath, int validDays,
                                                  const signing::PrivateKey& key, std::int64_t now,
                                                  std::string* error);

} // namespace quorvane::publish
