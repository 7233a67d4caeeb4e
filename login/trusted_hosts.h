#pragma once
// Which hosts a game hand-off may trust: the player's socket proxy (with this run's secret), the
// resource helper's origin and the client updater go only to pages of the operator's hosts (the
// portal and the content server) and of the game hosts the build names, and only when the
// navigation was started by the launcher itself or by the top-level page, on such a host.
#include "base/build_profile.h"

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

private:
    struct Pattern {
        std::string host; // lower case; for a wildcard the part after "*."
        std::string port; // empty: any
        bool below = false;
    };
    std::vector<Pattern> patterns_;
};

// Where a navigation came from, as far as the browser shows it.
struct NavigationSource {
    enum class StartedBy { kUnknown, kLauncher, kTopLevelPage };
    // Whether it navigates the top-level document; a frame's navigation names no starter.
    bool topLevel = false;
    StartedBy startedBy = StartedBy::kUnknown;
    // kTopLevelPage: the address of the page that started it.
    std::string page;
    // The addresses it was redirected from, in order.
    std::vector<std::string> redirectedFrom;
};

struct HostTrust {
    bool trusted = false;
    std::string why; // the reason when not trusted
};

// A navigation of the top-level document to `target` is trusted when `target`, every address it
// was redirected from and the page that started it are on trusted hosts, and it is known to be
// started by the launcher or by the top-level page itself. A frame's navigation never is, and
// neither is one of the top-level document that a frame (or anything the browser does not
// name) started: what another site's frame chose must not be taken for the portal's own.
HostTrust DecideNavigationTrust(const TrustedHosts& hosts, const std::string& target,
                                const NavigationSource& from);

} // namespace quorvane
