#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::helper {

// The hosts the helper may download from: the content server and the portal the launcher
// names. A download address must be http or https with exactly one of these hosts; anything
// a request could use to reach elsewhere (user info, odd characters in the host, another
// port) is refused, so a client cannot make the helper fetch from a host of its choosing.
class ContentHosts {
public:
    // "host" (the scheme's default port, 80 or 443) or "host:port". Host names are
    // letters, digits, '-' and '.', compared without regard to ASCII case. False for
    // anything else (nothing is added).
    bool Add(std::string_view entry);

    bool Empty() const { return entries_.empty(); }

    // True when `url` is http:// or https:// on one of the hosts.
    bool Allows(std::string_view url) const;

private:
    struct Entry {
        std::string host; // lower case
        uint16_t port;    // 0: the scheme's default port
    };
    std::vector<Entry> entries_;
};

} // namespace quorvane::helper
