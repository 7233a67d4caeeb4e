#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::helper {

// Who may open a WebSocket (RFC 6455) to the helper: the launcher's own pages, which know
// the per-run secret (path "/ws/<secret>") and come from one of the accepted origins.
// Without a secret every upgrade is refused.
struct WsAccess {
    std::string secret;
    std::vector<std::string> origins;
};

// Reads the secret (32..128 hex digits, ended by a newline or the end of the data) from an
// inherited descriptor and closes it. Returns "" with `error` set when it is unusable.
std::string ReadWsSecret(int fd, std::string& error);

// A raw client's first four bytes are a frame length (1..1024, little-endian) or the start
// of a policy request; neither reads "GET ". True when the bytes at hand are a prefix of
// "GET " shorter than it (more are needed to decide).
inline constexpr std::string_view kUpgradeStart = "GET ";
bool MayBeUpgrade(std::string_view start);

enum class HandshakeStatus {
    kNeedMore, // no complete request head yet
    kAccepted, // `response` is the 101 answer
    kRefused,  // not allowed (secret, origin): `response` is a 403
    kMalformed // not a valid upgrade request: `response` is a 400
};

struct HandshakeResult {
    HandshakeStatus status = HandshakeStatus::kNeedMore;
    std::string response;
    std::string reason;       // for the log; never holds the secret
    std::size_t consumed = 0; // bytes of the request head (what follows are frames)
};

// The request head may be at most this long.
inline constexpr std::size_t kMaxHandshakeBytes = 8192;

HandshakeResult ParseHandshake(std::string_view received, const WsAccess& access);

// Header of an unmasked frame from the helper, FIN set.
enum : uint8_t { kWsContinuation = 0, kWsText = 1, kWsBinary = 2, kWsClose = 8, kWsPing = 9, kWsPong = 10 };
std::string WsFrameHeader(uint8_t opcode, uint64_t payloadLength);
// A whole control frame (close, ping, pong) with its payload.
std::string WsControlFrame(uint8_t opcode, std::string_view payload);
std::string WsCloseFrame(uint16_t code);

// Reads client frames as they arrive, in pieces of any size, and hands out the payload of
// binary messages as one byte stream (message borders carry no meaning here). Client frames
// must be masked; text messages, reserved bits and opcodes, oversized or fragmented control
// frames and frames above kMaxWsFrame end the connection with the matching close code.
class WsReader {
public:
    static constexpr uint64_t kMaxWsFrame = 1 << 20;

    struct Control {
        uint8_t opcode;
        std::string payload;
    };

    // Decodes `size` bytes at `data` in place: the payload bytes are moved to the front of
    // `data`; returns how many. Control frames complete in this piece are added to
    // `controls`. After an error (failed() true) nothing more is read.
    std::size_t Decode(uint8_t* data, std::size_t size, std::vector<Control>& controls);

    bool Failed() const { return closeCode_ != 0; }
    uint16_t CloseCode() const { return closeCode_; } // 1002 protocol, 1003 data type, 1009 too big
    bool CloseReceived() const { return closeReceived_; }

private:
    bool HeaderDone();

    std::array<uint8_t, 14> head_{};
    std::size_t headSize_ = 0;
    uint8_t opcode_ = 0;
    bool fin_ = false;
    std::array<uint8_t, 4> mask_{};
    uint64_t left_ = 0; // payload bytes of the current frame still to come
    uint64_t maskPos_ = 0;
    bool inFrame_ = false;
    bool inMessage_ = false; // a fragmented binary message is under way
    std::string control_;
    uint16_t closeCode_ = 0;
    bool closeReceived_ = false;
};

} // namespace quorvane::helper
