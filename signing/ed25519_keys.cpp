#include "signing/ed25519_keys.h"

#include "signing/base64_text.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace quorvane::signing {

namespace {

void SetError(std::string* error, const std::string& what) {
    if (!error)
        return;
    *error = what;
    if (unsigned long code = ERR_get_error(); code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        *error += std::string(" (") + reason + ")";
    }
    ERR_clear_error();
}

std::shared_ptr<EVP_PKEY> Own(EVP_PKEY* key) {
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

struct MdContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

} // namespace

std::optional<PublicKey> PublicKey::FromText(std::string_view text, std::string* error) {
    auto raw = DecodeBase64(Trimmed(text));
    if (!raw || raw->size() != kPublicKeyBytes) {
        if (error)
            *error = "not a public key (base64 of 32 bytes expected)";
        return std::nullopt;
    }
    std::array<unsigned char, kPublicKeyBytes> bytes{};
    std::copy(raw->begin(), raw->end(), bytes.begin());
    return FromBytes(bytes);
}

PublicKey PublicKey::FromBytes(const std::array<unsigned char, kPublicKeyBytes>& bytes) {
    PublicKey key;
    key.bytes_ = bytes;
    return key;
}

std::string PublicKey::Text() const {
    return EncodeBase64(std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}

bool PublicKey::Verify(std::string_view message, std::string_view signature) const {
    if (signature.size() != kSignatureBytes)
        return false;
    auto key = Own(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_.data(), bytes_.size()));
    MdContext ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    const int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                    signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size());
    ERR_clear_error();
    return rc == 1;
}

std::optional<PrivateKey> PrivateKey::Generate(std::string* error) {
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!raw) {
        SetError(error, "cannot generate an Ed25519 key");
        return std::nullopt;
    }
    return PrivateKey(Own(raw));
}

std::optional<PrivateKey> PrivateKey::FromPem(std::string_view pem, std::string* error) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
    // No pass phrase callback: an encrypted key fails instead of prompting on the terminal.
    EVP_PKEY* raw = bio ? PEM_read_bio_PrivateKey(
                              bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
                        : nullptr;
    if (!raw) {
        SetError(error, "not a PEM private key");
        return std::nullopt;
    }
    auto key = Own(raw);
    if (EVP_PKEY_get_id(raw) != EVP_PKEY_ED25519) {
        if (error)
            *error = "not an Ed25519 private key";
        return std::nullopt;
    }
    return PrivateKey(std::move(key));
}

std::string PrivateKey::Pem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio ||
        PEM_write_bio_PKCS8PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        ERR_clear_error();
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

PublicKey PrivateKey::Public() const {
    std::array<unsigned char, kPublicKeyBytes> bytes{};
    std::size_t length = bytes.size();
    EVP_PKEY_get_raw_public_key(key_.get(), bytes.data(), &length);
    return PublicKey::FromBytes(bytes);
}

std::optional<std::string> PrivateKey::Sign(std::string_view message, std::string* error) const {
    MdContext ctx(EVP_MD_CTX_new());
    std::string signature(kSignatureBytes, '\0');
    std::size_t length = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != kSignatureBytes) {
        SetError(error, "signing failed");
        return std::nullopt;
    }
    return signature;
}

} // namespace quorvane::signing
