/*
 * Gives signed listings their dates, judges whether a listing would be taken now, and re-signs one
 * for a further span. New signatures and renewals get their dates from the same function, so the
 * same limits hold for both. Renewal first proves the present signature with the key's own public
 * half, carries its release date over and replaces only the signature file. The current time
 * always comes in as an argument in seconds.
 */
#include "publish/listing_validity.h"

#include "publish/staged_output.h"
#include "signing/mapped_file.h"
#include "signing/release_date.h"
#include "update/update_trust.h"

#include <fstream>
#include <iterator>

namespace quorvane::publish {

namespace {

// 64 bits wide, so the product with a day count is too: 30 days are 2,592,000 seconds.
constexpr std::int64_t kDaySeconds = 24 * 3600;

bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

std::optional<std::string> ReadText(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, path + ": cannot be read");
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::optional<int> ParseValidDays(const std::string& text) {
    if (text.empty())
        return kDefaultValidDays;
    // Three digits at most keep stoi within range, so it cannot throw. "-5" and "5d" fail here,
    // "0" and "367" at the range test below.
    if (text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int days = std::stoi(text);
    if (days < 1 || days > kMaxValidDays)
        return std::nullopt;
    return days;
}

std::optional<signing::ListingDates> ListingDatesAt(const std::string& releaseDate, int validDays,
                                                    std::int64_t now, std::string* error) {
    signing::ListingDates dates{releaseDate.empty() ? signing::ReleaseDateAt(now) : releaseDate,
                                signing::ReleaseDateAt(now + validDays * kDaySeconds)};
    if (!signing::IsReleaseDate(dates.released)) {
        Fail(error, "not a release date (YYYY-MM-DDTHH:MM:SSZ): " + dates.released);
        return std::nullopt;
    }
    // In this fixed form, with the year first and zeros filled in, text order is time order. That
    // holds only for a well-formed date, so the format check must come before; equal dates pass.
    if (dates.validUntil < dates.released) {
        Fail(error, "released " + dates.released + ", after the valid-until " + dates.validUntil +
                        " that --valid-days gives");
        return std::nullopt;
    }
    return dates;
}

bool CheckListingValidity(const signing::PublicKey& key, std::string_view listing,
                          const std::string& signatureText, const std::string& signaturePath,
                          std::int64_t now, std::string* error) {
    // No rule is restated here: the verdict is the shared trust code's, so publishing cannot drift
    // from what it decides.
    const TrustDecision decision = JudgeSignedOffer(
        key.Text(), {SignedOffer::Kind::kListing, listing, signatureText, std::nullopt}, {}, now);
    if (decision.Usable())
        return true;
    return Fail(error, signaturePath + ": " + decision.what + ": " + decision.reason);
}

std::optional<signing::ListingDates> RenewListing(const std::string& listingPath, int validDays,
                                                  const signing::PrivateKey& key, std::int64_t now,
                                                  std::string* error) {
    auto listing = signing::MappedFile::Open(listingPath, error);
    if (!listing)
        return std::nullopt;
    const std::string signaturePath = signing::SignatureFileName(listingPath);
    auto present = ReadText(signaturePath, error);
    if (!present)
        return std::nullopt;
    std::string reason;
    auto verified = signing::VerifySignatureFile(key.Public(), listing->Bytes(), *present, &reason);
    if (!verified) {
        Fail(error, signaturePath + ": " + reason + " (not this key's signature of the listing as it is)");
        return std::nullopt;
    }
    // Without this stop there would be no date to carry over, and an empty one would make
    // ListingDatesAt put in the present time as the release date.
    if (!verified->releaseDate) {
        Fail(error, signaturePath + ": carries no release date: publish the listing anew");
        return std::nullopt;
    }
    auto dates = ListingDatesAt(*verified->releaseDate, validDays, now, error);
    if (!dates)
        return std::nullopt;
    // Signs the same mapping that was verified above, not a second reading of the file.
    auto text = signing::DatedSignatureText(key, listing->Bytes(), *dates, error);
    if (!text)
        return std::nullopt;
    // Staged in the listing's own folder and holding only the signature; the listing itself is not
    // written.
    StagedOutput out(ParentDir(listingPath));
    if (!out.Add(BaseName(signaturePath), *text, error) || !out.Commit(error))
        return std::nullopt;
    return dates;
}

} // namespace quorvane::publish
