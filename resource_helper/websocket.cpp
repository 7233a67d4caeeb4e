#include "resource_helper/websocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorvane::helper {

namespace {

uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// SHA-1 of a short text: only for Sec-WebSocket-Accept (RFC 6455 names it; no secrecy).
std::array<uint8_t, 20> Sha1(std::string_view text) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m(text);
    uint64_t bits = static_cast<uint64_t>(text.size()) * 8;
    m += static_cast<char>(0x80);
    while (m.size() % 64 != 56)
        m += '\0';
    for (int i = 7; i >= 0; --i)
        m += static_cast<char>((bits >> (i * 8)) & 0xFF);
    for (std::size_t chunk = 0; chunk < m.size(); chunk += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(uint8_t(m[chunk + 4 * i])) << 24 | uint32_t(uint8_t(m[chunk + 4 * i + 1])) << 16 |
                   uint32_t(uint8_t(m[chunk + 4 * i + 2])) << 8 | uint32_t(uint8_t(m[chunk + 4 * i + 3]));
        for (int i = 16; i < 80; ++i)
            w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            uint32_t t = Rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 20; ++i)
        out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const uint8_t* data, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        uint32_t v = uint32_t(data[i]) << 16;
        if (i + 1 < size)
            v |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size)
            v |= data[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < size ? kBase64[(v >> 6) & 63] : '=';
        out += i + 2 < size ? kBase64[v & 63] : '=';
    }
    return out;
}

// A key is the base64 form of 16 bytes: 22 digits and "==".
bool ValidKey(std::string_view key) {
    if (key.size() != 24 || key.substr(22) != "==")
        return false;
    for (char c : key.substr(0, 22))
        if (!std::strchr(kBase64, c) || c == '\0')
            return false;
    return std::strchr("AQgw", key[21]) != nullptr; // the last digit carries 2 bits only
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Whether a comma-separated header value lists `token` (case-insensitive).
bool HasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        if (EqualsNoCase(Trim(value.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Compares without stopping at the first difference, so the time taken tells nothing
// about how much of a guessed secret was right.
bool SameSecret(std::string_view given, std::string_view secret) {
    unsigned diff = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < secret.size(); ++i)
        diff |= static_cast<unsigned char>(secret[i]) ^
                static_cast<unsigned char>(i < given.size() ? given[i] : 0);
    return diff == 0;
}

HandshakeResult Answer(HandshakeStatus status, std::string reason, std::size_t consumed) {
    HandshakeResult r;
    r.status = status;
    r.reason = std::move(reason);
    r.consumed = consumed;
    r.response = status == HandshakeStatus::kRefused
                     ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                     : "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return r;
}

} // namespace

std::string ReadWsSecret(int fd, std::string& error) {
    std::string text;
    char buffer[256];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::string("cannot read the WebSocket secret: ") + std::strerror(errno);
            close(fd);
            return {};
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.find('\n') != std::string::npos || text.size() > 130)
            break;
    }
    close(fd);
    if (std::size_t nl = text.find('\n'); nl != std::string::npos)
        text.resize(nl);
    bool hex = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!hex || text.size() < 32 || text.size() > 128) {
        error = "the WebSocket secret is not 32 to 128 hex digits";
        return {};
    }
    return text;
}

bool MayBeUpgrade(std::string_view start) {
    return start.size() < kUpgradeStart.size() && kUpgradeStart.substr(0, start.size()) == start;
}

HandshakeResult ParseHandshake(std::string_view received, const WsAccess& access) {
    std::size_t end = received.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (received.size() >= kMaxHandshakeBytes)
            return Answer(HandshakeStatus::kMalformed, "request head too long", received.size());
        return {};
    }
    std::size_t consumed = end + 4;
    if (end + 4 > kMaxHandshakeBytes)
        return Answer(HandshakeStatus::kMalformed, "request head too long", consumed);
    std::string_view head = received.substr(0, end);
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    // "GET <path> HTTP/1.1"
    if (requestLine.substr(0, 4) != "GET ")
        return Answer(HandshakeStatus::kMalformed, "not a GET request", consumed);
    std::size_t space = requestLine.find(' ', 4);
    if (space == std::string_view::npos || requestLine.substr(space + 1) != "HTTP/1.1")
        return Answer(HandshakeStatus::kMalformed, "bad request line", consumed);
    std::string_view path = requestLine.substr(4, space - 4);

    std::string_view host, upgrade, connection, key, version, origin;
    int origins = 0;
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        std::size_t next = rest.find("\r\n");
        std::string_view line = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return Answer(HandshakeStatus::kMalformed, "bad header line", consumed);
        std::string_view name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Host"))
            host = value;
        else if (EqualsNoCase(name, "Upgrade"))
            upgrade = value;
        else if (EqualsNoCase(name, "Connection"))
            connection = value;
        else if (EqualsNoCase(name, "Sec-WebSocket-Key"))
            key = value;
        else if (EqualsNoCase(name, "Sec-WebSocket-Version"))
            version = value;
        else if (EqualsNoCase(name, "Origin")) {
            origin = value;
            ++origins;
        }
    }
    if (host.empty() || !HasToken(upgrade, "websocket") || !HasToken(connection, "Upgrade") || !ValidKey(key))
        return Answer(HandshakeStatus::kMalformed, "not a WebSocket upgrade", consumed);
    if (version != "13") {
        HandshakeResult r = Answer(HandshakeStatus::kMalformed, "unsupported WebSocket version", consumed);
        r.response = "HTTP/1.1 426 Upgrade Required\r\nSec-WebSocket-Version: 13\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n";
        return r;
    }
    // The secret is checked before the origin, and both always: the log line tells which
    // failed without the secret or a guess at it.
    constexpr std::string_view kPrefix = "/ws/";
    bool secretOk = !access.secret.empty() && path.substr(0, kPrefix.size()) == kPrefix &&
                    SameSecret(path.substr(std::min(path.size(), kPrefix.size())), access.secret);
    bool originOk = origins == 1 &&
                    std::find(access.origins.begin(), access.origins.end(), origin) != access.origins.end();
    if (access.secret.empty())
        return Answer(HandshakeStatus::kRefused, "no WebSocket secret set", consumed);
    if (!secretOk)
        return Answer(HandshakeStatus::kRefused, "wrong path or secret", consumed);
    if (!originOk)
        return Answer(HandshakeStatus::kRefused, "origin not accepted", consumed);

    auto digest = Sha1(std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    HandshakeResult r;
    r.status = HandshakeStatus::kAccepted;
    r.consumed = consumed;
    r.response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: " +
                 Base64(digest.data(), digest.size()) + "\r\n\r\n";
    return r;
}

std::string WsFrameHeader(uint8_t opcode, uint64_t length) {
    std::string h;
    h += static_cast<char>(0x80 | opcode);
    if (length < 126) {
        h += static_cast<char>(length);
    } else if (length <= 0xFFFF) {
        h += static_cast<char>(126);
        h += static_cast<char>(length >> 8);
        h += static_cast<char>(length & 0xFF);
    } else {
        h += static_cast<char>(127);
        for (int i = 7; i >= 0; --i)
            h += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return h;
}

std::string WsControlFrame(uint8_t opcode, std::string_view payload) {
    payload = payload.substr(0, 125);
    return WsFrameHeader(opcode, payload.size()).append(payload);
}

std::string WsCloseFrame(uint16_t code) {
    char body[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return WsControlFrame(kWsClose, std::string_view(body, 2));
}

bool WsReader::HeaderDone() {
    if (headSize_ < 2)
        return false;
    uint8_t b0 = head_[0], b1 = head_[1];
    std::size_t lengthBytes = (b1 & 0x7F) == 126 ? 2 : (b1 & 0x7F) == 127 ? 8 : 0;
    std::size_t need = 2 + lengthBytes + 4;
    if (headSize_ < need)
        return false;
    fin_ = (b0 & 0x80) != 0;
    opcode_ = b0 & 0x0F;
    uint64_t length = b1 & 0x7F;
    if (lengthBytes > 0) {
        length = 0;
        for (std::size_t i = 0; i < lengthBytes; ++i)
            length = length << 8 | head_[2 + i];
    }
    std::copy(head_.begin() + 2 + lengthBytes, head_.begin() + need, mask_.begin());
    bool control = opcode_ >= 8;
    if ((b0 & 0x70) != 0 || !(b1 & 0x80) || (opcode_ > 2 && opcode_ < 8) || opcode_ > 10 ||
        (lengthBytes == 8 && (length >> 63) != 0) || (control && (!fin_ || length > 125)) ||
        (opcode_ == kWsContinuation && !inMessage_) || (opcode_ == kWsBinary && inMessage_))
        closeCode_ = 1002;
    else if (opcode_ == kWsText)
        closeCode_ = 1003;
    else if (length > kMaxWsFrame)
        closeCode_ = 1009;
    if (closeCode_ != 0)
        return true;
    if (!control)
        inMessage_ = !fin_;
    left_ = length;
    maskPos_ = 0;
    inFrame_ = true;
    control_.clear();
    return true;
}

std::size_t WsReader::Decode(uint8_t* data, std::size_t size, std::vector<Control>& controls) {
    std::size_t in = 0, out = 0;
    while (in < size && !Failed() && !closeReceived_) {
        if (!inFrame_) {
            // Header bytes one at a time until its size is known and reached.
            head_[headSize_++] = data[in++];
            if (!HeaderDone())
                continue;
            headSize_ = 0;
            if (Failed())
                break;
        }
        std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(left_, size - in));
        bool control = opcode_ >= 8;
        for (std::size_t i = 0; i < take; ++i) {
            uint8_t b = data[in + i] ^ mask_[maskPos_++ & 3];
            if (control)
                control_ += static_cast<char>(b);
            else
                data[out++] = b;
        }
        in += take;
        left_ -= take;
        if (left_ == 0) {
            inFrame_ = false;
            if (control) {
                if (opcode_ == kWsClose) {
                    closeReceived_ = true;
                    if (control_.size() == 1)
                        closeCode_ = 1002;
                }
                controls.push_back({opcode_, std::move(control_)});
                control_.clear();
            }
        }
    }
    return out;
}

} // namespace quorvane::helper
