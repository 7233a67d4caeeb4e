#include "resource_helper/reply_frame.h"

#include <algorithm>

namespace quorvane::helper {

void PutReplyHead(char* out, std::string_view key, uint32_t dataLength) {
    uint16_t keyLength = static_cast<uint16_t>(key.size());
    *out++ = static_cast<char>(keyLength & 0xFF);
    *out++ = static_cast<char>(keyLength >> 8);
    out = std::copy(key.begin(), key.end(), out);
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = static_cast<char>((dataLength >> shift) & 0xFF);
}

std::string ReplyHead(std::string_view key, uint32_t dataLength) {
    std::string head(ReplyHeadSize(key), '\0');
    PutReplyHead(head.data(), key, dataLength);
    return head;
}

std::string FailureReply(std::string_view key) {
    std::string frame = ReplyHead(key, 1);
    frame.push_back(static_cast<char>(kFailureMarker));
    return frame;
}

std::string_view PolicyText() {
    static constexpr char kText[] =
        "<?xml version=\"1.0\"?><cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"/>"
        "<allow-access-from domain=\"*\" to-ports=\"*\"/></cross-domain-policy>";
    return std::string_view(kText, sizeof kText); // sizeof keeps the terminating NUL
}

} // namespace quorvane::helper
