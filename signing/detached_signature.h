#pragma once
// Detached signatures as files: "<file>.sig" holds the base64 of the 64-byte Ed25519 signature of
// the file's exact bytes, on one line (a line end after it is allowed).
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

// The 64 raw bytes of a signature file's text; nothing for anything that is not one base64 line of
// a 64-byte value.
std::optional<std::string> ParseSignatureText(std::string_view text, std::string* error = nullptr);

// Whether `signatureText` (the content of a ".sig" file) is `key`'s signature of `message`.
// False with a reason in `error`: "malformed signature" or "signature does not match".
bool VerifySignatureText(const PublicKey& key, std::string_view message, std::string_view signatureText,
                         std::string* error = nullptr);

// The signature of a whole file; the file is mapped, not copied.
std::optional<std::string> SignFile(const PrivateKey& key, const std::string& path,
                                    std::string* error = nullptr);

// Checks `path` against the signature file `signaturePath` (by default `path` + ".sig"). False with a
// reason for an unreadable file, a missing or malformed signature and a signature that does not match.
bool VerifyFile(const PublicKey& key, const std::string& path, std::string* error = nullptr,
                const std::string& signaturePath = {});

} // namespace quorvane::signing
