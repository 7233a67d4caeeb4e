#pragma once
// Where a login may be remembered and filled in: only the portal's own top-level page, on one
// of the portal's hosts, of the origin the page really has (what the browser shows, not what a
// script says), and never an http page where the portal is an https site.
#include "login/trusted_hosts.h"

#include <string>

namespace quorvane {

// "scheme://host[:port]" of an http or https address (lower case host, the default port
// left out, as a browser names an origin); "" for anything else.
std::string OriginOf(const std::string& url);

// What the page that reported a login form is, as the launcher sees it.
struct LoginFormPage {
    // The top-level document's address as the browser holds it.
    std::string address;
    // The origin the page's script reported; must be the address's own.
    std::string reportedOrigin;
    bool topLevel = false;
};

struct LoginFormPlace {
    bool allowed = false;
    std::string origin; // allowed: the origin the logins belong to
    std::string why;    // refused: the reason
};

// `portalUrls` are the portal's addresses (an https one makes its host https only).
LoginFormPlace DecideLoginFormPlace(const TrustedHosts& portalHosts,
                                    const std::vector<std::string>& portalUrls, const LoginFormPage& page);

} // namespace quorvane
