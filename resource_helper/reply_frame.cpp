/*
 * Builds the byte frames sent to clients: replyHead sizes a string and lets putReplyHead fill it,
 * and failureReply adds one marker byte to such a head. Lengths are written byte by byte, so the
 * layout does not depend on the machine's byte order.
 */
#include "resource_helper/reply_frame.h"

#include <algorithm>

namespace zorhelper {

void putReplyHead(char* out, std::string_view key, uint32_t dataLength) {
    uint16_t keyLength = static_cast<uint16_t>(key.size());
    *out++ = static_cast<char>(keyLength & 0xFF);
    *out++ = static_cast<char>(keyLength >> 8);
    out = std::copy(key.begin(), key.end(), out);
    // Lowest byte first: a length of 300 (0x12C) goes out as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = static_cast<char>((dataLength >> shift) & 0xFF);
}

std::string replyHead(std::string_view key, uint32_t dataLength) {
    std::string head(replyHeadSize(key), '\0');
    putReplyHead(head.data(), key, dataLength);
    return head;
}

std::string failureReply(std::string_view key) {
    std::string frame = replyHead(key, 1);
    frame.push_back(static_cast<char>(kFailureMarker));
    return frame;
}

std::string_view policyText() {
    static constexpr char text[] =
        "<?xml version=\"1.0\"?><cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"/>"
        "<allow-access-from domain=\"*\" to-ports=\"*\"/></cross-domain-policy>";
    return std::string_view(text, sizeof text); // sizeof keeps the terminating NUL
}

} // namespace zorhelper
