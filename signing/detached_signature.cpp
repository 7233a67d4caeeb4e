#include "signing/detached_signature.h"

#include "signing/base64_text.h"
#include "signing/mapped_file.h"

#include <fstream>
#include <iterator>

namespace quorvane::signing {

namespace {

constexpr std::size_t kMaxSignatureText = 4096;

bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

} // namespace

std::string SignatureText(std::string_view signature) {
    return EncodeBase64(signature) + "\n";
}

std::optional<std::string> ParseSignatureText(std::string_view text, std::string* error) {
    if (text.ends_with("\n"))
        text.remove_suffix(1);
    if (text.ends_with("\r"))
        text.remove_suffix(1);
    auto raw = text.size() <= kMaxSignatureText ? DecodeBase64(text) : std::nullopt;
    if (!raw || raw->size() != kSignatureBytes) {
        Fail(error, "malformed signature");
        return std::nullopt;
    }
    return raw;
}

bool VerifySignatureText(const PublicKey& key, std::string_view message, std::string_view signatureText,
                         std::string* error) {
    auto signature = ParseSignatureText(signatureText, error);
    if (!signature)
        return false;
    if (!key.Verify(message, *signature))
        return Fail(error, "signature does not match");
    return true;
}

std::optional<std::string> SignFile(const PrivateKey& key, const std::string& path, std::string* error) {
    auto file = MappedFile::Open(path, error);
    if (!file)
        return std::nullopt;
    return key.Sign(file->Bytes(), error);
}

bool VerifyFile(const PublicKey& key, const std::string& path, std::string* error,
                const std::string& signaturePath) {
    const std::string sigPath = signaturePath.empty() ? SignatureFileName(path) : signaturePath;
    auto file = MappedFile::Open(path, error);
    if (!file)
        return false;
    std::ifstream in(sigPath, std::ios::binary);
    if (!in)
        return Fail(error, sigPath + ": missing signature");
    std::string text;
    text.resize(kMaxSignatureText + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::string reason;
    if (!VerifySignatureText(key, file->Bytes(), text, &reason))
        return Fail(error, sigPath + ": " + reason);
    return true;
}

} // namespace quorvane::signing
