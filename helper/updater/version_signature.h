#pragma once
// The version file's detached signature ("update.ver.sig", base64 of the Ed25519 signature of the
// version file's exact bytes). It vouches for the client files too: they must match the signed digests.
#include "signing/ed25519_keys.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::updater {

enum class SignatureVerdict {
    Unsigned, // the build has no update key: nothing is checked
    Good,
    Missing, // no signature could be fetched
    Bad,     // malformed, from another key, or over other bytes
};

// The build's update key (empty text: unsigned). A key text that does not parse yields a key that
// never verifies, so such a build refuses updates rather than taking them unchecked.
struct UpdateKey {
    static UpdateKey fromText(const std::string& text);
    bool isSet() const { return set; }
    bool set = false;
    std::optional<signing::PublicKey> key;
};

SignatureVerdict checkVersionFileSignature(const UpdateKey& key, std::string_view versionFile,
                                           const std::optional<std::string>& signatureText,
                                           std::string* reason);

} // namespace quorvane::updater
