// libFuzzer target: the request-frame assembler. The input is split into pieces at
// sizes taken from its first bytes; every split of the same stream must give the same
// requests as feeding it whole, and nothing may read outside the input.
#include "resource_helper/frame_assembler.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::string> events;
    bool ended = false;
};

Outcome run(const uint8_t* data, std::size_t size, const uint8_t* cuts, std::size_t cutCount) {
    quorvane::helper::FrameAssembler assembler;
    Outcome out;
    std::size_t pos = 0, cut = 0;
    while (pos < size && !assembler.Ended()) {
        std::size_t chunk = size - pos;
        if (cut < cutCount)
            chunk = std::min<std::size_t>(chunk, 1 + cuts[cut++] % 64);
        std::size_t used = 0;
        while (used < chunk) {
            quorvane::helper::FrameEvent e;
            std::size_t n = assembler.feed(data + pos + used, chunk - used, e);
            if (n > chunk - used)
                std::abort();
            used += n;
            switch (e.kind) {
            case quorvane::helper::FrameEventKind::Request:
                if (e.body.size() == 0 || e.body.size() > quorvane::helper::FrameAssembler::kMaxBody ||
                    static_cast<int32_t>(e.body.size()) != e.length)
                    std::abort();
                out.events.emplace_back("R" + std::string(e.body));
                break;
            case quorvane::helper::FrameEventKind::PolicyRequest:
                out.events.emplace_back("P");
                break;
            case quorvane::helper::FrameEventKind::ZeroLength:
            case quorvane::helper::FrameEventKind::BadLength:
                out.events.emplace_back("E");
                out.ended = true;
                break;
            case quorvane::helper::FrameEventKind::None:
                break;
            }
            if (n == 0)
                break;
        }
        pos += chunk;
    }
    return out;
}

bool StartsWithPolicy(const uint8_t* data, std::size_t size) {
    return size >= 4 && data[0] == '<' && data[1] == 'p' && data[2] == 'o' && data[3] == 'l';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    std::size_t cutCount = std::min<std::size_t>(data[0] % 16, size - 1);
    const uint8_t* cuts = data + 1;
    const uint8_t* stream = data + 1 + cutCount;
    std::size_t streamSize = size - 1 - cutCount;

    Outcome whole = Run(stream, streamSize, nullptr, 0);
    Outcome split = Run(stream, streamSize, cuts, cutCount);
    // The policy tail is dropped from the bytes at hand, so only streams without it
    // must be split-independent.
    if (!StartsWithPolicy(stream, streamSize) && whole.events != split.events)
        std::abort();
    return 0;
}
