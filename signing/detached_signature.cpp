#include "signing/detached_signature.h"

#include "signing/base64_text.h"
#include "signing/mapped_file.h"
#include "signing/sha256_hex.h"

#include <fstream>
#include <iterator>
#include <openssl/evp.h>

namespace quorvane::signing {

namespace {

constexpr std::size_t kMaxSignatureText = 4096;
constexpr std::string_view kReleasedPrefix = "released ";
constexpr std::string_view kValidUntilWord = "valid-until ";

// Callers that return an optional ignore the false and return nullopt themselves.
bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// What the dated line signs: the dates bound to the file through its digest, in a form no file
// signed on the first line can be mistaken for, and naming its own form.
std::string ReleaseStatement(std::string_view message, std::string_view date,
                             const std::optional<std::string>& validUntil) {
    if (!validUntil)
        return "quorvane-release " + std::string(date) + " sha256:" + Sha256Hex(message);
    return "quorvane-release-2 " + std::string(date) + " valid-until " + *validUntil +
           " sha256:" + Sha256Hex(message);
}

std::optional<std::string> DecodeSignature(std::string_view line) {
    // The size is tested before decoding, and the decoded bytes must have exactly the length of a
    // signature.
    auto raw = line.size() <= kMaxSignatureText ? DecodeBase64(line) : std::nullopt;
    if (!raw || raw->size() != kSignatureBytes)
        return std::nullopt;
    return raw;
}

} // namespace

std::optional<std::string> DatedSignatureText(const PrivateKey& key, std::string_view message,
                                              const ListingDates& dates, std::string* error) {
    for (const std::string* date : {&dates.released, &dates.validUntil}) {
        if (!IsReleaseDate(*date)) {
            Fail(error, "not a date (YYYY-MM-DDTHH:MM:SSZ): " + *date);
            return std::nullopt;
        }
    }
    if (dates.validUntil < dates.released) {
        Fail(error, "valid until " + dates.validUntil + ", before its release date " + dates.released);
        return std::nullopt;
    }
    auto plain = key.Sign(message, error);
    auto dated = key.Sign(ReleaseStatement(message, dates.released, dates.validUntil), error);
    if (!plain || !dated)
        return std::nullopt;
    return SignatureText(*plain) + std::string(kReleasedPrefix) + dates.released + " " +
           std::string(kValidUntilWord) + dates.validUntil + " " + EncodeBase64(*dated) + "\n";
}

std::string SignatureText(std::string_view signature) {
    return EncodeBase64(signature) + "\n";
}

std::optional<SignatureFileText> ParseSignatureFile(std::string_view text, std::string* error) {
    auto malformed = [error] {
        Fail(error, "malformed signature");
        return std::optional<SignatureFileText>();
    };
    auto withoutLineEnd = [](std::string_view line) {
        if (line.ends_with("\n"))
            line.remove_suffix(1);
        if (line.ends_with("\r"))
            line.remove_suffix(1);
        return line;
    };
    if (text.size() > kMaxSignatureText)
        return malformed();
    text = withoutLineEnd(text);
    const std::size_t lineEnd = text.find('\n');
    SignatureFileText parsed;
    auto plain =
        DecodeSignature(withoutLineEnd(text.substr(0, lineEnd == text.npos ? text.npos : lineEnd + 1)));
    if (!plain)
        return malformed();
    parsed.signature = std::move(*plain);
    if (lineEnd == text.npos)
        return parsed;
    std::string_view dated = text.substr(lineEnd + 1);
    if (!dated.starts_with(kReleasedPrefix))
        return malformed();
    dated.remove_prefix(kReleasedPrefix.size());
    // Each word up to its blank: the date, then (form 2) "valid-until" and its date.
    auto nextDate = [&dated]() -> std::optional<std::string> {
        const std::size_t blank = dated.find(' ');
        if (blank == dated.npos || !IsReleaseDate(dated.substr(0, blank)))
            return std::nullopt;
        std::string date(dated.substr(0, blank));
        dated.remove_prefix(blank + 1);
        return date;
    };
    parsed.releaseDate = nextDate();
    if (!parsed.releaseDate)
        return malformed();
    if (dated.starts_with(kValidUntilWord)) {
        dated.remove_prefix(kValidUntilWord.size());
        parsed.validUntil = nextDate();
        if (!parsed.validUntil || *parsed.validUntil < *parsed.releaseDate)
            return malformed();
    }
    auto releaseSignature = DecodeSignature(dated);
    if (!releaseSignature)
        return malformed();
    parsed.releaseSignature = std::move(*releaseSignature);
    return parsed;
}

// Returns the first signature only, but a malformed second line still makes the whole text fail.
std::optional<std::string> ParseSignatureText(std::string_view text, std::string* error) {
    auto parsed = ParseSignatureFile(text, error);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed->signature);
}

std::optional<VerifiedSignature> VerifySignatureFile(const PublicKey& key, std::string_view message,
                                                     std::string_view signatureText, std::string* error) {
    auto parsed = ParseSignatureFile(signatureText, error);
    if (!parsed)
        return std::nullopt;
    if (!key.Verify(message, parsed->signature)) {
        Fail(error, "signature does not match");
        return std::nullopt;
    }
    if (parsed->releaseDate &&
        !key.Verify(ReleaseStatement(message, *parsed->releaseDate, parsed->validUntil),
                    parsed->releaseSignature)) {
        Fail(error, "release date signature does not match");
        return std::nullopt;
    }
    return VerifiedSignature{parsed->releaseDate, parsed->validUntil};
}

bool VerifySignatureText(const PublicKey& key, std::string_view message, std::string_view signatureText,
                         std::string* error) {
    return VerifySignatureFile(key, message, signatureText, error).has_value();
}

// Gives the raw signature bytes; SignatureText turns them into the text form.
std::optional<std::string> SignFile(const PrivateKey& key, const std::string& path, std::string* error) {
    auto file = MappedFile::Open(path, error);
    if (!file)
        return std::nullopt;
    return key.Sign(file->Bytes(), error);
}

std::optional<VerifiedSignature> VerifyFileSignature(const PublicKey& key, const std::string& path,
                                                     std::string* error, const std::string& signaturePath) {
    const std::string sigPath = signaturePath.empty() ? SignatureFileName(path) : signaturePath;
    auto file = MappedFile::Open(path, error);
    if (!file)
        return std::nullopt;
    std::ifstream in(sigPath, std::ios::binary);
    if (!in) {
        Fail(error, sigPath + ": missing signature");
        return std::nullopt;
    }
    std::string text;
    // One byte more than the limit, so that a file of 4097 bytes or more reaches the parser as too
    // long instead of being cut to an acceptable size. A shorter file ends the read early, and
    // gcount gives its real length.
    text.resize(kMaxSignatureText + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // Collected separately so that the path of the signature file can be put in front.
    std::string reason;
    auto verified = VerifySignatureFile(key, file->Bytes(), text, &reason);
    if (!verified)
        Fail(error, sigPath + ": " + reason);
    return verified;
}

bool VerifyFile(const PublicKey& key, const std::string& path, std::string* error,
                const std::string& signaturePath) {
    return VerifyFileSignature(key, path, error, signaturePath).has_value();
}

} // namespace quorvane::signing
