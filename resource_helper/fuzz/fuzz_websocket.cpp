// libFuzzer target: the WebSocket request-head parser and the frame reader. The first
// byte picks the part; the frame reader is fed in pieces whose sizes come from the input,
// and any split must give the same payload, controls and verdict as the whole.
#include "resource_helper/websocket.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::string payload;
    std::vector<std::pair<uint8_t, std::string>> controls;
    uint16_t closeCode = 0;
    bool closed = false;
};

Outcome read(std::string data, std::size_t piece) {
    quorvane::helper::WsReader reader;
    Outcome out;
    for (std::size_t at = 0; at < data.size(); at += piece) {
        std::size_t n = std::min(piece, data.size() - at);
        std::vector<quorvane::helper::WsReader::Control> controls;
        std::size_t got = reader.decode(reinterpret_cast<uint8_t*>(&data[at]), n, controls);
        if (got > n)
            std::abort();
        out.payload.append(data, at, got);
        for (auto& c : controls) {
            if (c.payload.size() > 125)
                std::abort();
            out.controls.emplace_back(c.opcode, c.payload);
        }
        if (reader.Failed() || reader.CloseReceived())
            break;
    }
    out.closeCode = reader.CloseCode();
    out.closed = reader.CloseReceived();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[0] & 1) {
        quorvane::helper::WsAccess access{std::string(32, 'a'), {"http://127.0.0.1:18080"}};
        auto r = quorvane::helper::parseHandshake(input, access);
        if (r.consumed > input.size())
            std::abort();
        if (r.status == quorvane::helper::HandshakeStatus::Accepted &&
            input.find("/ws/" + std::string(32, 'a') + " ") == std::string::npos)
            std::abort(); // accepted without the secret
        if (r.status != quorvane::helper::HandshakeStatus::NeedMore &&
            r.response.find("\r\n\r\n") == std::string::npos)
            std::abort();
        return 0;
    }
    std::size_t piece = 1 + data[1] % 17;
    Outcome whole = Read(input, input.size() + 1);
    Outcome split = Read(input, piece);
    if (whole.payload != split.payload || whole.controls != split.controls ||
        whole.closeCode != split.closeCode || whole.closed != split.closed)
        std::abort();
    return 0;
}
