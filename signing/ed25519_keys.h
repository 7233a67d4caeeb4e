#pragma once
// Ed25519 keys and detached signatures over byte strings (OpenSSL libcrypto).
//
// Text forms: a public key is the base64 of its 32 raw bytes (one line, 44 characters); a private
// key is PEM (PKCS#8, "-----BEGIN PRIVATE KEY-----"); a signature is 64 raw bytes.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace quorvane::signing {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

class PublicKey {
public:
    // Base64 of the 32 raw key bytes; surrounding blanks and line ends are ignored.
    static std::optional<PublicKey> FromText(std::string_view text, std::string* error = nullptr);
    static PublicKey FromBytes(const std::array<unsigned char, kPublicKeyBytes>& bytes);

    std::string Text() const;
    const std::array<unsigned char, kPublicKeyBytes>& Bytes() const { return bytes_; }

    // True only for a 64-byte signature that this key's holder made over exactly `message`.
    bool Verify(std::string_view message, std::string_view signature) const;

    bool operator==(const PublicKey& other) const { return bytes_ == other.bytes_; }

private:
    std::array<unsigned char, kPublicKeyBytes> bytes_{};
};

class PrivateKey {
public:
    static std::optional<PrivateKey> Generate(std::string* error = nullptr);
    // A PEM private key; anything but an Ed25519 key is refused.
    static std::optional<PrivateKey> FromPem(std::string_view pem, std::string* error = nullptr);

    // PKCS#8 PEM text.
    std::string Pem() const;
    PublicKey Public() const;
    // The 64-byte signature of `message`; nothing when the library fails.
    std::optional<std::string> Sign(std::string_view message, std::string* error = nullptr) const;

private:
    explicit PrivateKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> key_;
};

} // namespace quorvane::signing
