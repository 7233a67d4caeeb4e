/*
 * Decides whether a download address points at one of the configured hosts. ParseAuthority reads
 * both the configured entries and the host part of each URL, so the two sides follow the same
 * syntax and are compared in lower case. Add fills the list and Allows searches it; with an empty
 * list every URL is refused.
 */
#include "resource_helper/content_hosts.h"

#include <optional>

namespace quorvane::helper {

namespace {

bool HostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct Authority {
    std::string host;  // lower case
    uint16_t port = 0; // 0: none given
};

// "host" or "host:port" with nothing else: no user info, no brackets, no escapes.
std::optional<Authority> ParseAuthority(std::string_view text) {
    std::size_t colon = text.find(':');
    std::string_view host = text.substr(0, colon);
    // This also refuses text that starts with a colon, such as ":80".
    if (host.empty() || host.front() == '.' || host.front() == '-')
        return std::nullopt;
    Authority a;
    for (char c : host) {
        if (!HostCharacter(c))
            return std::nullopt;
        a.host.push_back(Lower(c));
    }
    if (colon == std::string_view::npos)
        return a;
    std::string_view port = text.substr(colon + 1);
    // Five digits at most keep value within 99999, so it cannot overflow before the range check. A
    // colon with no port after it is refused.
    if (port.empty() || port.size() > 5)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    a.port = static_cast<uint16_t>(value);
    return a;
}

// Only text is lowered, so prefix must already be in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

} // namespace

bool ContentHosts::Add(std::string_view entry) {
    auto a = ParseAuthority(entry);
    if (!a)
        return false;
    entries_.push_back({std::move(a->host), a->port});
    return true;
}

bool ContentHosts::Allows(std::string_view url) const {
    uint16_t defaultPort;
    if (StartsWithNoCase(url, "http://")) {
        url.remove_prefix(7);
        defaultPort = 80;
    } else if (StartsWithNoCase(url, "https://")) {
        url.remove_prefix(8);
        defaultPort = 443;
    } else {
        return false;
    }
    // The authority ends where the path, query or fragment begins; whatever else stands
    // in it (an '@', a backslash, a blank) makes ParseAuthority refuse the whole address.
    auto a = ParseAuthority(url.substr(0, url.find_first_of("/?#")));
    if (!a)
        return false;
    // Zero can only mean that no port was written, since ParseAuthority refuses an explicit 0.
    uint16_t port = a->port ? a->port : defaultPort;
    for (const Entry& e : entries_)
        if (e.host == a->host && (e.port ? e.port : defaultPort) == port)
            return true;
    return false;
}

} // namespace quorvane::helper
