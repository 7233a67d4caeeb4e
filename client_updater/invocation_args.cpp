#include "client_updater/invocation_args.h"

namespace quorvane::updater {

std::optional<InvocationArgs> ParseInvocationArgs(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty())
        return std::nullopt;
    InvocationArgs parsed;
    parsed.platformAddress = args[0];
    if (args.size() > 2 && args[2] == "nocheck")
        parsed.checkForUpdate = false;
    if (args.size() > 4)
        parsed.gameName = args[4];
    return parsed;
}

} // namespace quorvane::updater
