/*
 * Turns a key listing into signed text and back. Building checks the listing, writes its lines in
 * one fixed order and adds a signature line per signer; parsing reads that same order and then
 * runs the result through the same builder, so both directions share one set of checks. Parsing
 * looks only at the form of the signatures, and CountSigners is the step that verifies them.
 * Comparing that count with a threshold, or the dates with the clock, is left to the caller.
 */
#include "signing/key_listing.h"

#include "signing/base64_text.h"
#include "signing/release_date.h"

#include <algorithm>
#include <charconv>

namespace quorvane::signing {

namespace {

constexpr std::size_t kMaxListingBytes = 64 * 1024;
constexpr std::string_view kSignedPrefix = "quorvane-key-listing\n";
constexpr std::string_view kFormatWord = "quorvane-keys ";

// T cannot be deduced from the arguments, so callers name it, as in Fail<std::string>(...).
template <typename T> std::optional<T> Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

// Signing and verifying both build their bytes here, so the two sides cannot drift apart. The
// prefix is part of the message only and is not written into the listing's text.
std::string SignedMessage(std::string_view body) {
    std::string message(kSignedPrefix);
    message += body;
    return message;
}

// A whole positive decimal number without leading zeros.
std::optional<std::uint64_t> ParseCount(std::string_view text) {
    // At most 18 digits stay below 10^18, which fits 64 bits, so the conversion below cannot
    // overflow and its result needs no check. Refusing a leading 0 also refuses "0" itself, and
    // leaves each number one spelling: "7" passes, "07" does not.
    if (text.empty() || text.size() > 18 || text[0] == '0' ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The text's lines, each without its "\n"; nothing when the last one has no line end.
std::optional<std::vector<std::string_view>> Lines(std::string_view text) {
    // The views point into `text`, so they are valid only as long as the caller's buffer. An empty
    // text gives an empty list rather than nothing, which is why ParseKeyListing tests for both.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// `line` is "<word> <value>": the value.
std::optional<std::string_view> Field(std::string_view line, std::string_view word) {
    // The size test comes first so that line[word.size()] is in range, and it also refuses an
    // empty value. With the word "root", "root 3" gives "3", while "root " and "roots 3" give
    // nothing.
    if (line.size() <= word.size() + 1 || line.substr(0, word.size()) != word || line[word.size()] != ' ')
        return std::nullopt;
    return line.substr(word.size() + 1);
}

std::optional<PublicKey> KeyText(std::string_view text) {
    // FromText forgives blanks around the key; a listing does not.
    if (text.find_first_of(" \t\r") != std::string_view::npos)
        return std::nullopt;
    return PublicKey::FromText(text);
}

} // namespace

std::string RootKeyListingName(std::uint64_t version) {
    return "root." + std::to_string(version) + ".txt";
}

// Also serves as the validity check for parsed listings, so a rule added here applies to reading
// as well as to signing. The order of the lines written below must match the order in which
// ParseKeyListing asks for them.
std::optional<std::string> KeyListingBody(const KeyListing& listing, std::string* error) {
    if (listing.version == 0)
        return Fail<std::string>(error, "a key listing's version starts at 1");
    if (listing.keys.empty())
        return Fail<std::string>(error, "a key listing names at least one key");
    // Each key is compared with those after it. A repeated key would let the threshold exceed the
    // number of different keys, and CountSigners counts a key once.
    for (std::size_t i = 0; i < listing.keys.size(); ++i)
        if (std::find(listing.keys.begin() + static_cast<long>(i) + 1, listing.keys.end(), listing.keys[i]) !=
            listing.keys.end())
            return Fail<std::string>(error, "key named twice: " + listing.keys[i].Text());
    const bool root = listing.role == KeyRole::kRoot;
    // The test for less than 1 runs first, so a negative threshold never reaches the cast to an
    // unsigned type.
    if (root && (listing.threshold < 1 || static_cast<std::size_t>(listing.threshold) > listing.keys.size()))
        return Fail<std::string>(error, "threshold " + std::to_string(listing.threshold) + " for " +
                                            std::to_string(listing.keys.size()) + " root keys");
    if (!root && listing.rootVersion == 0)
        return Fail<std::string>(error, "a release-key listing names the root version that signs it");
    if (!IsReleaseDate(listing.released) || !IsReleaseDate(listing.validUntil))
        return Fail<std::string>(
            error, "not a release date (YYYY-MM-DDTHH:MM:SSZ): " +
                       (IsReleaseDate(listing.released) ? listing.validUntil : listing.released));
    // Comparing as text is sound only because both dates have just passed IsReleaseDate: equal
    // width, largest unit first, so "2025-01-31T..." sorts before "2025-02-01T...". Two equal
    // dates are accepted.
    if (listing.validUntil < listing.released)
        return Fail<std::string>(error, "valid until " + listing.validUntil + ", before its release date " +
                                            listing.released);
    std::string body = std::string(kFormatWord) + std::to_string(kKeyListingFormat) + "\n";
    body += root ? "role root\n" : "role release\n";
    body += "version " + std::to_string(listing.version) + "\n";
    if (root)
        body += "threshold " + std::to_string(listing.threshold) + "\n";
    else
        body += "root " + std::to_string(listing.rootVersion) + "\n";
    body += "released " + listing.released + "\n";
    body += "valid-until " + listing.validUntil + "\n";
    for (const PublicKey& key : listing.keys)
        body += "key " + key.Text() + "\n";
    return body;
}

// Any failure, even at the last signer, returns nothing, so a caller never gets a partly signed
// listing. The number of signers is not compared with the threshold.
std::optional<std::string> SignKeyListing(const KeyListing& listing, const std::vector<PrivateKey>& signers,
                                          std::string* error) {
    if (signers.empty())
        return Fail<std::string>(error, "no key to sign the listing with");
    auto body = KeyListingBody(listing, error);
    if (!body)
        return std::nullopt;
    // Fixed before the loop: each signer signs the body alone, not the signature lines already
    // added, so the signatures do not depend on each other or on their order.
    const std::string message = SignedMessage(*body);
    std::string text = *body;
    std::vector<PublicKey> seen;
    for (const PrivateKey& signer : signers) {
        const PublicKey key = signer.Public();
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return Fail<std::string>(error, "the same key signs twice: " + key.Text());
        seen.push_back(key);
        auto signature = signer.Sign(message, error);
        if (!signature)
            return std::nullopt;
        text += "signature " + key.Text() + " " + EncodeBase64(*signature) + "\n";
    }
    return text;
}

// Reads with a cursor that moves over the lines once: header fields, then keys, then signatures up
// to the end. `read.listing` is set only at the very end, so every refusal returns without a
// listing and with a reason.
KeyListingRead ParseKeyListing(std::string_view text) {
    KeyListingRead read;
    auto refuse = [&read](std::string reason) {
        read.error = std::move(reason);
        return read;
    };
    if (text.size() > kMaxListingBytes)
        return refuse("larger than a key listing can be");
    const auto lines = Lines(text);
    if (!lines || lines->empty())
        return refuse("not a key listing (no whole lines)");
    const auto format = Field((*lines)[0], "quorvane-keys");
    const auto formatNumber = format ? ParseCount(*format) : std::nullopt;
    if (!formatNumber)
        return refuse("not a key listing: " + std::string((*lines)[0].substr(0, 40)));
    // Checked before any other line is read, since a later format may arrange the rest
    // differently. `laterFormat` is set only here, which lets a caller tell such a listing from a
    // broken one.
    if (*formatNumber > kKeyListingFormat) {
        // The number may have up to 18 digits, so it is capped at 1000000 before it is narrowed to
        // int; the message keeps the full number.
        read.laterFormat = static_cast<int>(std::min<std::uint64_t>(*formatNumber, 1000000));
        return refuse("key listing of a later format (" + std::to_string(*formatNumber) + ")");
    }
    if (*formatNumber != kKeyListingFormat)
        return refuse("key listing of an unknown format (" + std::to_string(*formatNumber) + ")");

    SignedKeyListing out;
    KeyListing& listing = out.listing;
    std::size_t at = 1;
    // Moves on only when the line carries the expected word. A missing or misplaced line therefore
    // leaves the cursor where it is, and the caller's check fails.
    auto next = [&](std::string_view word) -> std::optional<std::string_view> {
        if (at >= lines->size())
            return std::nullopt;
        auto value = Field((*lines)[at], word);
        if (value)
            ++at;
        return value;
    };
    const auto role = next("role");
    if (!role || (*role != "root" && *role != "release"))
        return refuse("key listing without its role (root or release)");
    listing.role = *role == "root" ? KeyRole::kRoot : KeyRole::kRelease;
    const auto version = next("version");
    if (!version || !ParseCount(*version))
        return refuse("key listing without its version");
    listing.version = *ParseCount(*version);
    if (listing.role == KeyRole::kRoot) {
        const auto threshold = next("threshold");
        const auto count = threshold ? ParseCount(*threshold) : std::nullopt;
        // The bound keeps the cast to int in range. Whether the threshold suits the number of keys
        // is known only after the keys are read, and KeyListingBody checks it.
        if (!count || *count > 1000)
            return refuse("root key listing without its threshold");
        listing.threshold = static_cast<int>(*count);
    } else {
        const auto root = next("root");
        if (!root || !ParseCount(*root))
            return refuse("release-key listing without the root version that signs it");
        listing.rootVersion = *ParseCount(*root);
    }
    const auto released = next("released");
    const auto validUntil = released ? next("valid-until") : std::nullopt;
    if (!released || !validUntil)
        return refuse("key listing without its release date and valid-until");
    listing.released = std::string(*released);
    listing.validUntil = std::string(*validUntil);
    // Ends at the first line that is not a key, or at the end of the text. Having read no key at
    // all is not caught here but by KeyListingBody.
    while (auto key = next("key")) {
        auto parsed = KeyText(*key);
        if (!parsed)
            return refuse("key listing with a key that is no Ed25519 public key: " +
                          std::string(key->substr(0, 60)));
        listing.keys.push_back(*parsed);
    }
    std::string error;
    // Catches what the line-by-line reading lets through: a threshold of 3 with 2 keys, a repeated
    // key, a malformed date, or a valid-until before the release date.
    auto body = KeyListingBody(listing, &error);
    if (!body)
        return refuse("key listing not well-formed: " + error);
    // The parse above takes only the written form, so these are the very bytes that were signed.
    out.body = *body;
    // Every line left must be a signature, so a header or key line after the first signature is
    // refused. The value splits at its first blank into the key and the signature.
    while (at < lines->size()) {
        const auto signature = Field((*lines)[at], "signature");
        const std::size_t blank = signature ? signature->find(' ') : std::string_view::npos;
        if (blank == std::string_view::npos)
            return refuse("key listing with a line that is no signature: " +
                          std::string((*lines)[at].substr(0, 60)));
        auto key = KeyText(signature->substr(0, blank));
        auto bytes = DecodeBase64(signature->substr(blank + 1));
        if (!key || !bytes || bytes->size() != kSignatureBytes)
            return refuse("key listing with a malformed signature line");
        out.signatures.push_back({*key, std::move(*bytes)});
        ++at;
    }
    if (out.signatures.empty())
        return refuse("key listing without a signature");
    read.listing = std::move(out);
    return read;
}

// The signatures come from the listing itself, so a key in it means nothing until it is found in
// `trusted`. With A and B trusted and good signatures by A, A and C, the result is 1.
int CountSigners(const SignedKeyListing& listing, const std::vector<PublicKey>& trusted) {
    const std::string message = SignedMessage(listing.body);
    std::vector<PublicKey> counted;
    for (const KeySignature& s : listing.signatures) {
        if (std::find(trusted.begin(), trusted.end(), s.key) == trusted.end() ||
            std::find(counted.begin(), counted.end(), s.key) != counted.end())
            continue;
        // A key is noted only after its signature verifies, so a bad signature does not stop a
        // later good one by the same key from counting.
        if (s.key.Verify(message, s.signature))
            counted.push_back(s.key);
    }
    return static_cast<int>(counted.size());
}

} // namespace quorvane::signing
