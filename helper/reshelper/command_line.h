#pragma once

#include <cstdint>
#include <string>

namespace zorhelper {

inline constexpr uint16_t kDefaultClientPort = 8485; // ZOR_Prot
inline constexpr uint16_t kDefaultPolicyPort = 8586;
inline constexpr uint16_t kMasterPolicyPort = 843;

struct PortArguments {
    bool ok = true;
    uint16_t clientPort = kDefaultClientPort; // myProt
    uint16_t policyPort = kDefaultPolicyPort; // securityProt
    std::string error;                        // set when !ok
};

// No argument or one argument: the defaults. Two or more: client port, policy port,
// each a decimal integer in 1..65535; further arguments are ignored.
PortArguments parsePortArguments(int argc, const char* const* argv);

// Parses a decimal port number 1..65535 (digits only, no sign or blanks).
bool parsePort(const char* text, uint16_t& port);

} // namespace zorhelper
