/*
 * Reaches a verdict on a version file from the build's key and the fetched signature. The cases
 * are tested in order: no key, no signature, unusable key, and last the signature itself.
 */
#include "helper/updater/version_signature.h"

#include "signing/detached_signature.h"

namespace quorvane::updater {

UpdateKey UpdateKey::fromText(const std::string& text) {
    UpdateKey key;
    // Set from the text and not from the parse: an unreadable key leaves set true and key empty,
    // so it does not pass for Unsigned.
    key.set = !text.empty();
    if (key.set)
        key.key = signing::PublicKey::FromText(text);
    return key;
}

SignatureVerdict checkVersionFileSignature(const UpdateKey& key, std::string_view versionFile,
                                           const std::optional<std::string>& signatureText,
                                           std::string* reason) {
    if (!key.isSet())
        return SignatureVerdict::Unsigned;
    if (!signatureText) {
        if (reason)
            *reason = "missing signature";
        return SignatureVerdict::Missing;
    }
    if (!key.key) {
        if (reason)
            *reason = "the build's update key is not a valid key";
        return SignatureVerdict::Bad;
    }
    return signing::VerifySignatureText(*key.key, versionFile, *signatureText, reason)
               ? SignatureVerdict::Good
               : SignatureVerdict::Bad;
}

} // namespace quorvane::updater
