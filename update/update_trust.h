#pragma once
// The one rule an update must pass before anything of it is used: the launcher's own update
// and the desktop client's updater both ask it. Pure: it reads no file and no clock, so
// whatever the caller hands in decides, and a table of cases covers it.
//
// A listing (the launcher's version manifest, the client's version file) names a release and
// must carry a signature of the build's key with a signed release date and valid-until; its
// version must be a release version no older than the floor, and its date no older than the last
// listing accepted. It must also be valid at the time of the check: a listing past its
// valid-until, or released further ahead of the machine's clock than clocks are set wrong, is
// refused (a replayed listing would otherwise hide newer releases for ever, and one dated far
// ahead would make every later release look older until then). A payload (a program file) needs
// only its signature. A build without a key takes everything and says so.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

struct SignedOffer {
    enum class Kind { kListing, kPayload };
    Kind kind = Kind::kListing;
    std::string_view bytes;                   // exactly as received
    std::optional<std::string> signatureText; // its ".sig"; nothing when none could be had
    // The release version a listing names; nothing when the listing is too damaged to name one
    // (its reader reports that itself, after the signature has been checked).
    std::optional<std::string> version;
};

// What earlier runs leave for the rule. Texts that are no release version (or no release date)
// are not comparable and count as absent: the other floor still holds.
struct TrustFloor {
    std::string builtInVersion; // the running program's own release version ("" none)
    std::string storedVersion;  // the highest version accepted before ("" none)
    std::string storedReleaseDate;
};

// How far a listing's release date may lie ahead of the machine's clock: a clock set some hours
// wrong (a hardware clock kept in local time) still takes a listing signed a moment ago.
inline constexpr std::int64_t kListingClockSkewSeconds = 24 * 3600;

enum class TrustVerdict {
    kUnsigned, // the build has no key: nothing is checked
    kTrusted,
    kRefused,
};

// Why an offer was refused; callers choose their reaction by this, the texts are for the log.
enum class TrustRefusal {
    kNone,
    kSignature,   // what "signature": missing, malformed, foreign, or the key unusable
    kReleaseDate, // what "release date": none, or before the last listing accepted
    kVersion,     // what "version"
    // what "validity": past its valid-until, released too far ahead of the clock, or signed
    // without a valid-until (by a tool from before listings ran out). Nothing is wrong with the
    // release itself; the listing is stale, or the clock is.
    kValidity,
    kFile, // what "file": a kept file that cannot be read
};

struct TrustDecision {
    TrustVerdict verdict = TrustVerdict::kRefused;
    TrustRefusal refusal = TrustRefusal::kNone;
    std::string what;   // for a refusal: "signature", "release date", "version", "validity" or "file"
    std::string reason; // for a refusal
    // For a trusted listing that named a version: the floor and release date to keep.
    std::string newFloorVersion;
    std::string newReleaseDate;
    bool Usable() const { return verdict != TrustVerdict::kRefused; }
};

// `keyText`: the build's update key (base64); empty for an unsigned build. `checkTime`: seconds since
// 1970 (UTC), taken once when the check began, so that every listing of one check (a kept answer
// and a fresh one) is judged against the same moment.
TrustDecision JudgeSignedOffer(const std::string& keyText, const SignedOffer& offer, const TrustFloor& floor,
                               std::int64_t checkTime);

} // namespace quorvane
