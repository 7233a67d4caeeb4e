#pragma once
// Detached signatures as files: "<file>.sig" holds the base64 of the 64-byte Ed25519 signature of
// the file's exact bytes, on one line (a line end after it is allowed).
//
// A listing's signature file (a version manifest, a version file) carries a dated statement on a
// second line, in one of two forms:
//   "released <date> valid-until <date> <base64 signature of the statement>"   (form 2)
//     statement "quorvane-release-2 <released> valid-until <valid-until> sha256:<SHA-256 of the file>"
//   "released <date> <base64 signature of the statement>"                       (form 1, older tools)
//     statement "quorvane-release <date> sha256:<SHA-256 of the file, lower-case hex>"
// with dates in UTC as "YYYY-MM-DDTHH:MM:SSZ". Each statement names its form, so a signature made
// for one never verifies as the other (a form-2 line cannot lose its valid-until). The first line
// stays the plain signature, so a reader that wants only that still finds it where it always was;
// the dates let an update check refuse a listing older than one it has already accepted, and one
// that has run out: a listing replayed for ever would hide every later release.
#include "signing/ed25519_keys.h"
#include "signing/release_date.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::signing {

// Where the signature of `path` (a file name or an address) lives.
inline std::string SignatureFileName(const std::string& path) {
    return path + ".sig";
}

// The one line of a signature file, with its line end.
std::string SignatureText(std::string_view signature);

// The dates of a listing's statement.
struct ListingDates {
    std::string released;
    std::string validUntil; // not before `released`
};

// A signature file's text with its dated statement (form 2); nothing when a date is no release
// date, the listing would run out before it is released, or the library fails.
std::optional<std::string> DatedSignatureText(const PrivateKey& key, std::string_view message,
                                              const ListingDates& dates, std::string* error = nullptr);

struct SignatureFileText {
    std::string signature;                  // 64 raw bytes: the plain signature of the file
    std::optional<std::string> releaseDate; // present with a dated line
    std::optional<std::string> validUntil;  // present with a form-2 dated line
    std::string releaseSignature;           // 64 raw bytes: the signature of the statement
};
// Both lines of a signature file's text; nothing for anything that is not one base64 line of a
// 64-byte value, optionally followed by one well-formed dated line of either form (a form-2 line
// whose valid-until comes before its release date is not well-formed).
std::optional<SignatureFileText> ParseSignatureFile(std::string_view text, std::string* error = nullptr);

// The 64 raw bytes of a signature file's first line (see ParseSignatureFile).
std::optional<std::string> ParseSignatureText(std::string_view text, std::string* error = nullptr);

struct VerifiedSignature {
    std::optional<std::string> releaseDate; // the signed release date, when the file carries one
    std::optional<std::string> validUntil;  // the signed end of validity, with a form-2 line
};
// Checks `signatureText` (the content of a ".sig" file) against `message`: the plain signature and,
// when present, the dated line must both be `key`'s. Nothing with a reason in `error`:
// "malformed signature", "signature does not match" or "release date signature does not match".
std::optional<VerifiedSignature> VerifySignatureFile(const PublicKey& key, std::string_view message,
                                                     std::string_view signatureText,
                                                     std::string* error = nullptr);

// Whether `signatureText` is `key`'s signature of `message` (VerifySignatureFile without the date).
bool VerifySignatureText(const PublicKey& key, std::string_view message, std::string_view signatureText,
                         std::string* error = nullptr);

// The signature of a whole file; the file is mapped, not copied.
std::optional<std::string> SignFile(const PrivateKey& key, const std::string& path,
                                    std::string* error = nullptr);

// Checks `path` against the signature file `signaturePath` (by default `path` + ".sig"). False with a
// reason for an unreadable file, a missing or malformed signature and a signature that does not match.
bool VerifyFile(const PublicKey& key, const std::string& path, std::string* error = nullptr,
                const std::string& signaturePath = {});
// VerifyFile that also hands out the signed dates.
std::optional<VerifiedSignature> VerifyFileSignature(const PublicKey& key, const std::string& path,
                                                     std::string* error = nullptr,
                                                     const std::string& signaturePath = {});

} // namespace quorvane::signing
