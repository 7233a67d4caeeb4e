#pragma once
// The one rule an update must pass before anything of it is used: the launcher's own update
// and the desktop client's updater both ask it. Pure: it reads no file and no clock, so
// whatever the caller hands in decides, and a table of cases covers it.
//
// A listing (the launcher's version manifest, the client's version file) names a release and
// must carry a signature of the build's key with a signed release date; its version must be a
// release version no older than the floor, and its date no older than the last listing
// accepted (a replayed older listing would otherwise hide newer releases for ever). A payload
// (a program file) needs only its signature. A build without a key takes everything and says so.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

struct SignedOffer {
    enum class Kind { Listing, Payload };
    Kind kind = Kind::Listing;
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

enum class TrustVerdict {
    Unsigned, // the build has no key: nothing is checked
    Trusted,
    Refused,
};

struct TrustDecision {
    TrustVerdict verdict = TrustVerdict::Refused;
    std::string what;   // for a refusal: "signature", "release date" or "version"
    std::string reason; // for a refusal
    // For a trusted listing that named a version: the floor and release date to keep.
    std::string newFloorVersion;
    std::string newReleaseDate;
    bool Usable() const { return verdict != TrustVerdict::Refused; }
};

// `keyText`: the build's update key (base64); empty for an unsigned build.
TrustDecision JudgeSignedOffer(const std::string& keyText, const SignedOffer& offer, const TrustFloor& floor);

} // namespace quorvane
