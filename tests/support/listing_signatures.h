#pragma once
// Listing signatures for tests: the form the publishing tool writes, valid from a date for a
// stretch of time, and the older form (a release date alone) that tools made before listings ran
// out, which nothing makes any more.
#include "signing/base64_text.h"
#include "signing/detached_signature.h"
#include "signing/key_listing.h"
#include "signing/release_date.h"

#include <cstdint>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::test {

inline constexpr std::int64_t kDay = 24 * 3600;

// Released `released`, valid until `validUntil`.
inline std::string ListingSignature(const signing::PrivateKey& key, const std::string& bytes,
                                    const std::string& released, const std::string& validUntil) {
    std::string error;
    auto text = signing::DatedSignatureText(key, bytes, {released, validUntil}, &error);
    if (!text)
        throw std::runtime_error("listing signature: " + error);
    return *text;
}

// Released and valid until so many seconds from now (negative: before now).
inline std::string ListingSignatureFromNow(const signing::PrivateKey& key, const std::string& bytes,
                                           std::int64_t releasedIn, std::int64_t validFor) {
    const std::int64_t now = signing::CurrentSeconds();
    return ListingSignature(key, bytes, signing::ReleaseDateAt(now + releasedIn),
                            signing::ReleaseDateAt(now + validFor));
}

// A key listing released an hour ago and valid for 30 days, to be signed by the test.
inline signing::KeyListing KeyListingFromNow(signing::KeyRole role, std::uint64_t version, int threshold,
                                             std::uint64_t rootVersion,
                                             std::vector<signing::PublicKey> keys) {
    const std::int64_t now = signing::CurrentSeconds();
    return {role,
            version,
            threshold,
            rootVersion,
            signing::ReleaseDateAt(now - 3600),
            signing::ReleaseDateAt(now + 30 * kDay),
            std::move(keys)};
}

// A fixed release date, valid for years yet: for tests about anything but validity.
inline std::string LongValidListingSignature(const signing::PrivateKey& key, const std::string& bytes,
                                             const std::string& released) {
    return ListingSignature(key, bytes, released, "2099-01-01T00:00:00Z");
}

// The older form: "released <date> <signature of quorvane-release <date> sha256:<digest>>".
inline std::string FormOneListingSignature(const signing::PrivateKey& key, const std::string& bytes,
                                           const std::string& released) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    const std::string statement = "quorvane-release " + released + " sha256:" + hex;
    return signing::SignatureText(*key.Sign(bytes)) + "released " + released + " " +
           signing::EncodeBase64(*key.Sign(statement)) + "\n";
}

} // namespace quorvane::test
