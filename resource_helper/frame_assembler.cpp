/*
 * Rebuilds length-framed requests from a byte stream with a small state machine. The stage and the
 * count of bytes received survive between calls, so a header or body may arrive in pieces. Each
 * call stops at the first completed event, and the caller passes the remaining bytes again until
 * the input is used up or the assembler has ended.
 */
#include "resource_helper/frame_assembler.h"

#include <algorithm>
#include <cstring>

namespace quorvane::helper {

std::size_t FrameAssembler::Feed(const uint8_t* data, std::size_t size, FrameEvent& event) {
    event = FrameEvent{};
    std::size_t used = 0;
    while (used < size) {
        switch (stage_) {
        case Stage::kEnded:
            return used;
        case Stage::kPolicyTail: {
            std::size_t take = std::min(size - used, kMaxPolicyTail);
            const void* nul = std::memchr(data + used, 0, take);
            // Takes the NUL as well: when "icy-file-request/>" and its NUL follow "<pol", 19 bytes
            // are dropped and the next byte starts a header.
            if (nul)
                take = static_cast<const uint8_t*>(nul) - (data + used) + 1;
            used += take;
            stage_ = Stage::kHeader;
            received_ = 0;
            expected_ = 4;
            event.kind = FrameEventKind::kPolicyRequest;
            return used;
        }
        case Stage::kHeader: {
            std::size_t take = std::min(size - used, expected_ - received_);
            std::memcpy(header_.data() + received_, data + used, take);
            used += take;
            received_ += take;
            if (received_ < expected_)
                return used;
            bool first = !firstHeaderSeen_;
            firstHeaderSeen_ = true;
            // Later headers skip this test; there "<pol" reads as a length far above kMaxBody and
            // ends the stream.
            if (first && std::memcmp(header_.data(), "<pol", 4) == 0) {
                stage_ = Stage::kPolicyTail;
                continue;
            }
            // Bytes 2C 01 00 00 give 44 + 256 = 300; FF FF FF FF gives -1.
            uint32_t raw = uint32_t(header_[0]) | uint32_t(header_[1]) << 8 | uint32_t(header_[2]) << 16 |
                           uint32_t(header_[3]) << 24;
            int32_t length = static_cast<int32_t>(raw);
            event.length = length;
            if (length == 0) {
                stage_ = Stage::kEnded;
                event.kind = FrameEventKind::kZeroLength;
                return used;
            }
            // This bound keeps the copy in the body stage inside the fixed `body_` array.
            if (length < 0 || length > kMaxBody) {
                stage_ = Stage::kEnded;
                event.kind = FrameEventKind::kBadLength;
                return used;
            }
            stage_ = Stage::kBody;
            received_ = 0;
            expected_ = static_cast<std::size_t>(length);
            continue;
        }
        case Stage::kBody: {
            std::size_t take = std::min(size - used, expected_ - received_);
            std::memcpy(body_.data() + received_, data + used, take);
            used += take;
            received_ += take;
            if (received_ < expected_)
                return used;
            event.kind = FrameEventKind::kRequest;
            event.length = static_cast<int32_t>(expected_);
            // The view points into `body_`, which the next request overwrites, so the caller must
            // finish with it or copy it before feeding more.
            event.body = std::string_view(body_.data(), expected_);
            stage_ = Stage::kHeader;
            received_ = 0;
            expected_ = 4;
            return used;
        }
        }
    }
    return used;
}

} // namespace quorvane::helper
