#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane::updater {

// What the updater takes from its command line. Positions: first the platform address, third "nocheck",
// fifth the game name; every other position is ignored.
struct InvocationArgs {
    std::string platformAddress;
    bool checkForUpdate = true;
    std::optional<std::string> gameName;
};

// Empty result when the platform address is missing (no arguments, or an empty first one).
std::optional<InvocationArgs> ParseInvocationArgs(const std::vector<std::string>& args);

} // namespace quorvane::updater
