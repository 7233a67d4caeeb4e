// libFuzzer target: the version-list reader (bounded inflate, entry parser) and the
// writer's round trip for whatever entries a readable input holds.
#include "resource_helper/md5_list_format.h"

#include <cstdlib>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    quorvane::helper::Md5Map map;
    std::string error;
    // A small bound keeps each run cheap; the bound itself is what is being exercised.
    std::string plain;
    if (quorvane::helper::InflateList(input, plain, error, 1 << 20)) {
        if (plain.size() > (1 << 20))
            std::abort();
        if (quorvane::helper::ParseListEntries(plain, map, error)) {
            std::map<std::string, std::string> sorted(map.begin(), map.end());
            std::size_t skipped = 0;
            quorvane::helper::Md5Map back;
            if (!quorvane::helper::ReadList(
                    quorvane::helper::DeflateList(quorvane::helper::SerializeListEntries(sorted, &skipped)),
                    back, error) ||
                back != map || skipped != 0)
                std::abort();
        }
    }
    // The raw bytes as an already inflated list, too.
    quorvane::helper::Md5Map direct;
    quorvane::helper::ParseListEntries(input, direct, error);
    return 0;
}
