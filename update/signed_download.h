#pragma once
// The signatures that vouch for an update: the manifest and the program each have a
// detached signature beside them on the server (same address, ".sig" added to its path).
#include "signing/ed25519_keys.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// `url` with ".sig" added to its path, before any query or fragment.
std::string SignatureUrl(const std::string& url);

class UpdateSignatures {
public:
    // An empty key text: an unsigned build. A key text that is not a key refuses every update
    // rather than taking them unsigned.
    explicit UpdateSignatures(const std::string& keyText);

    bool Required() const { return required_; }
    // Empty when `signatureText` is the key's signature of `bytes`; the reason otherwise.
    std::string Refusal(std::string_view bytes, std::string_view signatureText) const;

private:
    bool required_ = false;
    std::optional<signing::PublicKey> key_;
    std::string keyError_;
};

} // namespace quorvane
