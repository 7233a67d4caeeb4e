#pragma once
// Which hosts a game hand-off may trust: the player's socket proxy (with this run's secret), the
// resource helper's origin and the client updater go only to pages of the operator's hosts (the
// portal and the content server) and of the game hosts the build names, and only when the
// navigation was started by the launcher itself or by the top-level page, on such a host.
#include "base/build_profile.h"
#include "login/navigation_trust.h"

#include <string>
#include <vector>

namespace quorvane {

// "host" or "host:port" of an http or https address (lower case, IPv6 in brackets); "" for
// anything else.
std::string HostEntryOf(const std::string& url);

class TrustedHosts {
public:
    // The operator's hosts of `p` (its portal addresses as the operator configuration left them,
    // the portal host, the content server) and the game-host patterns this build was configured
    // with and the operator configuration names.
    static TrustedHosts Of(const BuildProfile& p);

    // The host of an http or https address.
    void AddHostOf(const std::string& url);
    // "host", "host:port" or "*.domain[:port]" (any host below the domain); without a port any
    // port matches. Letter case does not matter.
    void AddPattern(const std::string& pattern);
    // Patterns separated by "," or ";".
    void AddPatterns(const std::string& list);
    // Whether `url` is an http or https address of a trusted host.
    bool Covers(const std::string& url) const;
    // Those of `addresses` that it covers.
    HostCoverage CoverageOf(const std::vector<std::string>& addresses) const;

private:
    struct Pattern {
        std::string host; // lower case; for a wildcard the part after "*."
        std::string port; // empty: any
        bool below = false;
    };
    std::vector<Pattern> patterns_;
};

// The portal's hosts: its addresses and its host name, not the content server or game hosts
// (where a login may be remembered, login/login_form_place.h).
TrustedHosts PortalHostsOf(const BuildProfile& p);

// The rule of login/navigation_trust.h, with the hosts of `target`, `from.page` and
// `from.redirectedFrom` told by `hosts`.
HostTrust DecideNavigationTrust(const TrustedHosts& hosts, const std::string& target,
                                const NavigationSource& from);

} // namespace quorvane
