/*
 * Reads the arguments two at a time, name then value, into a map keyed without the leading dashes,
 * and checks the required names last. The first problem ends the parse. The error pointer is
 * written without a check, so it must not be null.
 */
#include "publish/command_options.h"

namespace quorvane::publish {

std::optional<CommandOptions> ParseOptions(const std::vector<std::string>& args,
                                           const std::set<std::string>& allowed,
                                           const std::set<std::string>& required, std::string* error) {
    CommandOptions options;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& name = args[i];
        if (!name.starts_with("--") || !allowed.count(name.substr(2))) {
            *error = "unknown option: " + name;
            return std::nullopt;
        }
        // The value is taken as it stands, even if it starts with dashes: "--agent --cdn" sets
        // agent to "--cdn".
        if (i + 1 >= args.size()) {
            *error = name + " needs a value";
            return std::nullopt;
        }
        if (!options.values.emplace(name.substr(2), args[i + 1]).second) {
            *error = name + " given twice";
            return std::nullopt;
        }
    }
    // Only presence counts here; an option given with an empty value passes.
    for (const auto& name : required) {
        if (!options.Has(name)) {
            *error = "--" + name + " is required";
            return std::nullopt;
        }
    }
    return options;
}

} // namespace quorvane::publish
