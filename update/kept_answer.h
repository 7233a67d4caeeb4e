#pragma once
// A listing's last answer (with its signature), kept so that the next check asks "changed
// since?" (If-None-Match / If-Modified-Since) and takes a 304 instead of the body. The kept
// answer is judged again, as a fresh one would be, before it is used. The launcher keeps its
// version manifest's in the update state file, the client updater its version file's beside the
// update rule's floor.
#include <optional>
#include <string>

namespace quorvane {

struct KeptAnswer {
    // Where it came from (without a cache-busting stamp); it counts only for that address. Empty
    // where the listing has one address only.
    std::string address;
    std::string etag;
    std::string lastModified;
    std::string body;
    std::optional<std::string> signature;
    // Worth a conditional request: a body and a validator to ask with.
    bool Usable() const { return !body.empty() && (!etag.empty() || !lastModified.empty()); }
};

} // namespace quorvane
