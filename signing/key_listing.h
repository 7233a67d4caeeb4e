#pragma once
// Key listings: which keys an update may be signed with, published beside the manifest so that a
// key can change without a new build.
//
// A root listing names the root keys and how many of them (the threshold) must sign the next
// root listing and the release-key listing; a release-key listing names the keys that sign the
// manifests and programs. Each is one text file, its signatures at its end:
//
//   quorvane-keys 1
//   role root                        (or: role release)
//   version <n>                      (1, 2, ...: only ever rises)
//   threshold <t>                    (root only: 1 to the number of keys)
//   root <n>                         (release only: the root version that signs it)
//   released <YYYY-MM-DDTHH:MM:SSZ>
//   valid-until <YYYY-MM-DDTHH:MM:SSZ>
//   key <base64 of a 32-byte Ed25519 public key>          (one or more, each once)
//   signature <base64 public key> <base64 signature>    (one or more)
//
// Every line ends with "\n". A signature is Ed25519 over "quorvane-key-listing\n" followed by the
// listing's lines before its first signature line: no manifest, program or dated statement begins
// that way, so a signature made for one of those never counts for a listing. The signatures sit
// in the file rather than in a ".sig" beside it, so that a server never hands out a listing with
// the signatures of another.
#include "signing/ed25519_keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::signing {

// The format this build reads and writes. A listing of a later one is not read: the keys in use
// stay (KeyListingRead::laterFormat).
inline constexpr int kKeyListingFormat = 1;

// Where listings live: the manifest's folder + "keys/".
inline constexpr const char kKeyListingsFolder[] = "keys/";
inline constexpr const char kReleaseKeyListingName[] = "release.txt";
// "root.<n>.txt"
std::string RootKeyListingName(std::uint64_t version);

enum class KeyRole { kRoot, kRelease };

struct KeyListing {
    KeyRole role = KeyRole::kRelease;
    std::uint64_t version = 0;
    int threshold = 1;             // root only
    std::uint64_t rootVersion = 0; // release only
    std::string released;
    std::string validUntil;
    std::vector<PublicKey> keys;
};

struct KeySignature {
    PublicKey key;
    std::string signature; // 64 raw bytes
};

struct SignedKeyListing {
    KeyListing listing;
    std::string body; // the lines the signatures are over
    std::vector<KeySignature> signatures;
};

// The listing's lines before its signatures. Nothing with a reason for a listing that is not
// well-formed (no keys, a key twice, a threshold above the keys, a date that is no date or a
// valid-until before the release date).
std::optional<std::string> KeyListingBody(const KeyListing& listing, std::string* error = nullptr);

// The whole listing signed by each of `signers`.
std::optional<std::string> SignKeyListing(const KeyListing& listing, const std::vector<PrivateKey>& signers,
                                          std::string* error = nullptr);

struct KeyListingRead {
    std::optional<SignedKeyListing> listing;
    int laterFormat = 0; // the format named, when it is later than kKeyListingFormat
    std::string error;   // why there is no listing
};
// Strict: the lines in the order above, nothing else. At most 64 KiB.
KeyListingRead ParseKeyListing(std::string_view text);

// How many different keys of `trusted` made a good signature of the listing.
int CountSigners(const SignedKeyListing& listing, const std::vector<PublicKey>& trusted);

} // namespace quorvane::signing
