#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane::helper {

// What one step of request assembly produced.
enum class FrameEventKind {
    kNone,          // input ran out before anything completed
    kPolicyRequest, // the connection opened with a socket policy request
    kRequest,       // a complete request body (text)
    kZeroLength,    // a header announced 0 bytes: the client is done
    kBadLength,     // a header announced a negative length or more than kMaxBody
};

struct FrameEvent {
    FrameEventKind kind = FrameEventKind::kNone;
    std::string_view body; // valid until the next feed() (Request only)
    int32_t length = 0;    // the announced length (Request, kBadLength)
};

// Turns a client's byte stream, split in any way, into length-framed requests:
// a 4-byte signed little-endian length (1..1024) followed by that many bytes of text.
// Only the very first header of a connection may instead be the start ("<pol") of a
// socket policy request; the rest of that request is dropped up to its NUL, at most
// 20 bytes, taken from the bytes at hand once at least one has arrived.
class FrameAssembler {
public:
    static constexpr int32_t kMaxBody = 1024;
    static constexpr std::size_t kMaxPolicyTail = 20;

    // Consumes bytes until one event completes or the input ends; returns how many
    // bytes were consumed. After ZeroLength or BadLength nothing more is consumed.
    std::size_t Feed(const uint8_t* data, std::size_t size, FrameEvent& event);

    bool Ended() const { return stage_ == Stage::kEnded; }

private:
    enum class Stage { kHeader, kPolicyTail, kBody, kEnded };

    Stage stage_ = Stage::kHeader;
    bool firstHeaderSeen_ = false;
    std::size_t received_ = 0;
    std::size_t expected_ = 4;
    std::array<uint8_t, 4> header_{};
    std::array<char, kMaxBody> body_{};
};

} // namespace quorvane::helper
