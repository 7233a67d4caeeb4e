#pragma once
// The rule of whether a navigation may be trusted with a game hand-off or the air client, from
// where it came and which of its addresses are on trusted hosts (login/trusted_hosts.h tells a
// host; that needs the browser's address parser, so it is found before the rule runs).
#include <string>
#include <vector>

namespace quorvane {

// Where a navigation came from, as far as the browser shows it.
struct NavigationSource {
    enum class StartedBy { kUnknown, kLauncher, kTopLevelPage };
    // Whether it navigates the top-level document; a frame's navigation names no starter.
    bool topLevel = false;
    StartedBy startedBy = StartedBy::kUnknown;
    // TopLevelPage: the address of the page that started it.
    std::string page;
    // The addresses it was redirected from, in order.
    std::vector<std::string> redirectedFrom;
};

// The addresses of one navigation that are on trusted hosts (TrustedHosts::CoverageOf).
struct HostCoverage {
    std::vector<std::string> trusted;
    bool Covers(const std::string& url) const;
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
HostTrust DecideNavigationTrust(const HostCoverage& hosts, const std::string& target,
                                const NavigationSource& from);

} // namespace quorvane
