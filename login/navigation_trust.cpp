#include "login/navigation_trust.h"

#include <algorithm>

namespace quorvane {

bool HostCoverage::Covers(const std::string& url) const {
    return !url.empty() && std::find(trusted.begin(), trusted.end(), url) != trusted.end();
}

HostTrust DecideNavigationTrust(const HostCoverage& hosts, const std::string& target,
                                const NavigationSource& from) {
    if (!hosts.Covers(target))
        return {false, "the address is not on a trusted host"};
    if (!from.topLevel)
        return {false, "a frame navigated, and the browser does not name the frame's document"};
    switch (from.startedBy) {
    case NavigationSource::StartedBy::kUnknown:
        return {false, "neither the launcher nor the top-level page started the navigation (another site's "
                       "frame, or a start the browser does not name)"};
    case NavigationSource::StartedBy::kTopLevelPage:
        if (from.page.empty())
            return {false, "the navigating page is unknown"};
        if (!hosts.Covers(from.page))
            return {false, "the navigating page " + from.page + " is not on a trusted host"};
        break;
    case NavigationSource::StartedBy::kLauncher:
        break;
    }
    for (const std::string& address : from.redirectedFrom)
        if (!hosts.Covers(address))
            return {false,
                    "the navigation was redirected from " + address + ", which is not on a trusted host"};
    return {true, {}};
}

} // namespace quorvane
