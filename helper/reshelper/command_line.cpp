/*
 * Turns the two optional port arguments into numbers, keeping the defaults unless both are given
 * and stopping at the first one that does not parse.
 */
#include "helper/reshelper/command_line.h"

namespace zorhelper {

bool parsePort(const char* text, uint16_t& port) {
    if (!text || !*text)
        return false;
    uint32_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        // Tested after each digit, so value is at most 65535 before the next multiplication and
        // peaks at 655359, far inside 32 bits.
        if (value > 65535)
            return false;
    }
    if (value == 0)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

PortArguments parsePortArguments(int argc, const char* const* argv) {
    PortArguments result;
    if (argc < 3)
        return result;
    const char* names[] = {"client port", "policy port"};
    uint16_t* targets[] = {&result.clientPort, &result.policyPort};
    for (int i = 0; i < 2; ++i) {
        if (!parsePort(argv[i + 1], *targets[i])) {
            result.ok = false;
            result.error = std::string("invalid ") + names[i] + " \"" + argv[i + 1] +
                           "\": expected a decimal number from 1 to 65535";
            return result;
        }
    }
    return result;
}

} // namespace zorhelper
