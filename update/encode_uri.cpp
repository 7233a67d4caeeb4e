#include "update/encode_uri.h"

#include <cstdint>
#include <stdexcept>

namespace quorvane {
namespace {

bool KeptAsIs(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
    case ';':
    case '/':
    case '?':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
    case '#':
        return true;
    // "%" lands here, so text that is already encoded gets encoded again: "%20" becomes "%2520".
    default:
        return false;
    }
}

// Length of the well-formed UTF-8 sequence starting at `i`, 0 when it is malformed.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    std::size_t len;
    std::uint32_t cp;
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 could only start overlong forms, so excluding them spares two-byte
    // sequences the later overlong check.
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char c = byte(i + k);
        if ((c & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, which needs one byte, and
    // ED A0 80 decodes to the surrogate 0xD800.
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF)
        return 0;
    return len;
}

} // namespace

std::string EncodeUri(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (KeptAsIs(c)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t len = SequenceLength(text, i);
        if (len == 0)
            throw std::runtime_error("URIError: malformed URI sequence");
        for (std::size_t k = 0; k < len; ++k) {
            unsigned char b = static_cast<unsigned char>(text[i + k]);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xFu];
        }
        i += len;
    }
    return out;
}

} // namespace quorvane
