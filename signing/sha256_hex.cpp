/*
 * Computes a SHA-256 digest as lower-case hexadecimal text and checks whether a text has that
 * form.
 */
#include "signing/sha256_hex.h"

#include <openssl/evp.h>

namespace quorvane::signing {

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first, so the byte 0xAB is written "ab"; 32 bytes give 64
        // digits.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool IsSha256Hex(std::string_view text) {
    if (text.size() != 64)
        return false;
    // Upper-case digits are refused, so each digest has a single accepted spelling and can be
    // compared as plain text.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace quorvane::signing
