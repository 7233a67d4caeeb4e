/*
 * Cuts a byte stream into policy requests and length-prefixed request bodies. The stage and the
 * partly filled buffers survive between calls, so input may be split anywhere. Each call reports
 * at most one event and returns the bytes it used; the caller must feed the remainder again to get
 * the next event.
 */
#include "resource_helper/frame_assembler.h"

#include <algorithm>
#include <cstring>

namespace zorhelper {

std::size_t FrameAssembler::feed(const uint8_t* data, std::size_t size, FrameEvent& event) {
    event = FrameEvent{};
    std::size_t used = 0;
    while (used < size) {
        switch (stage_) {
        // After a zero or bad length there is no known frame boundary to resume from, so further
        // input is not consumed.
        case Stage::Ended:
            return used;
        case Stage::PolicyTail: {
            std::size_t take = std::min(size - used, kMaxPolicyTail);
            const void* nul = std::memchr(data + used, 0, take);
            // Takes the tail up to and including the first NUL; without one, at most
            // kMaxPolicyTail bytes of this input are dropped.
            if (nul)
                take = static_cast<const uint8_t*>(nul) - (data + used) + 1;
            used += take;
            stage_ = Stage::Header;
            received_ = 0;
            expected_ = 4;
            event.kind = FrameEventKind::PolicyRequest;
            return used;
        }
        case Stage::Header: {
            std::size_t take = std::min(size - used, expected_ - received_);
            std::memcpy(header_.data() + received_, data + used, take);
            used += take;
            received_ += take;
            if (received_ < expected_)
                return used;
            bool first = !firstHeaderSeen_;
            firstHeaderSeen_ = true;
            // Only the connection's first four bytes can open a policy request; later the same
            // bytes are read as a length.
            if (first && std::memcmp(header_.data(), "<pol", 4) == 0) {
                stage_ = Stage::PolicyTail;
                continue;
            }
            // The length is little-endian: bytes 10 01 00 00 (hex) give 16 + 256 = 272.
            uint32_t raw = uint32_t(header_[0]) | uint32_t(header_[1]) << 8 | uint32_t(header_[2]) << 16 |
                           uint32_t(header_[3]) << 24;
            int32_t length = static_cast<int32_t>(raw);
            event.length = length;
            if (length == 0) {
                stage_ = Stage::Ended;
                event.kind = FrameEventKind::ZeroLength;
                return used;
            }
            // Checked before any body byte is copied, so expected_ stays within 1..kMaxBody.
            if (length < 0 || length > kMaxBody) {
                stage_ = Stage::Ended;
                event.kind = FrameEventKind::BadLength;
                return used;
            }
            stage_ = Stage::Body;
            received_ = 0;
            expected_ = static_cast<std::size_t>(length);
            continue;
        }
        case Stage::Body: {
            std::size_t take = std::min(size - used, expected_ - received_);
            std::memcpy(body_.data() + received_, data + used, take);
            used += take;
            received_ += take;
            if (received_ < expected_)
                return used;
            event.kind = FrameEventKind::Request;
            // Set again because the header may have arrived in an earlier call, whose event is
            // gone.
            event.length = static_cast<int32_t>(expected_);
            // The view points into body_, so it must be used before the next feed, which may
            // overwrite it.
            event.body = std::string_view(body_.data(), expected_);
            stage_ = Stage::Header;
            received_ = 0;
            expected_ = 4;
            return used;
        }
        }
    }
    return used;
}

} // namespace zorhelper
