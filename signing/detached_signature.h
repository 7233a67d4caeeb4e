#pragma once
// Detached signatures as files: "<file>.sig" holds the base64 of the 64-byte Ed25519 signature of
// the file's exact bytes, on one line (a line end after it is allowed).
//
// A signature file may carry the signer's release date on a second line:
//   "released <date> <base64 of the signature of the release statement>"
// with the date in UTC as "YYYY-MM-DDTHH:MM:SSZ" and the statement
//   "quorvane-release <date> sha256:<SHA-256 of the file, lower-case hex>".
// The first line stays the plain signature, so a reader that wants only that still finds it
// where it always was; the date lets an update check refuse a listing older than one it has
// already accepted.
#include "signing/ed25519_keys.h"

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

// Whether `text` is a release date in the one form signature files carry ("2025-01-31T12:00:00Z").
// Dates of this form order as texts do.
bool IsReleaseDate(std::string_view text);
// The current time as a release date.
std::string CurrentReleaseDate();

// A signature file's text with its release-date line; nothing when `date` is no release date or
// the library fails.
std::optional<std::string> DatedSignatureText(const PrivateKey& key, std::string_view message,
                                              const std::string& date, std::string* error = nullptr);

struct SignatureFileText {
    std::string signature;                  // 64 raw bytes: the plain signature of the file
    std::optional<std::string> releaseDate; // present with a release-date line
    std::string releaseSignature;           // 64 raw bytes: the signature of the release statement
};
// Both lines of a signature file's text; nothing for anything that is not one base64 line of a
// 64-byte value, optionally followed by one well-formed release-date line.
std::optional<SignatureFileText> ParseSignatureFile(std::string_view text, std::string* error = nullptr);

// The 64 raw bytes of a signature file's first line (see ParseSignatureFile).
std::optional<std::string> ParseSignatureText(std::string_view text, std::string* error = nullptr);

struct VerifiedSignature {
    std::optional<std::string> releaseDate; // the signed release date, when the file carries one
};
// Checks `signatureText` (the content of a ".sig" file) against `message`: the plain signature and,
// when present, the release-date line must both be `key`'s. Nothing with a reason in `error`:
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
// VerifyFile that also hands out the signed release date.
std::optional<VerifiedSignature> VerifyFileSignature(const PublicKey& key, const std::string& path,
                                                     std::string* error = nullptr,
                                                     const std::string& signaturePath = {});

} // namespace quorvane::signing
