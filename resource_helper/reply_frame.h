#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::helper {

// Data part of a reply that tells the client the file could not be delivered.
inline constexpr uint8_t kFailureMarker = 0xFF;

// Reply frame: key length (uint16 LE), key, data length (int32 LE), data.
// Returns everything before the data.
std::string ReplyHead(std::string_view key, uint32_t dataLength);

// The same head written to `out`, which has room for ReplyHeadSize(key) bytes.
inline std::size_t ReplyHeadSize(std::string_view key) {
    return 2 + key.size() + 4;
}
void PutReplyHead(char* out, std::string_view key, uint32_t dataLength);

// A whole reply frame carrying the failure marker.
std::string FailureReply(std::string_view key);

// Socket policy text, NUL included, sent with nothing before or after.
std::string_view PolicyText();

} // namespace quorvane::helper
