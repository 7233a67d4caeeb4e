#pragma once
// "--name value" pairs after the command words.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane::publish {

struct CommandOptions {
    std::map<std::string, std::string> values;

    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Get(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

// Every argument must be one of `allowed` followed by its value, each at most once, and every name in
// `required` must be there. Nothing, with a reason, otherwise.
std::optional<CommandOptions> ParseOptions(const std::vector<std::string>& args,
                                           const std::set<std::string>& allowed,
                                           const std::set<std::string>& required, std::string* error);

} // namespace quorvane::publish
