/*
 * Sorts a navigation address by the page names and markers of the build profile, keeping nothing
 * between calls. The game-boot page is tested first, then the air-client page, then the portal
 * address, and the first match decides. Page names must equal the last path segment, while the
 * markers and the portal address may match anywhere in the text.
 */
#include "login/login_navigation.h"

#include "base/query_string.h"

namespace quorvane {
namespace {

// An empty `part` counts as absent; find() would otherwise locate it in every address, so a blank
// profile value would match everything.
bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

} // namespace

bool AddressNamesPage(const std::string& url, const std::string& pageName) {
    if (pageName.empty())
        return false;
    const bool needsQuery = pageName.back() == '?';
    const std::string file = needsQuery ? pageName.substr(0, pageName.size() - 1) : pageName;
    // The fragment goes first, so a "?" behind "#" cannot pass for a query.
    const std::string address = url.substr(0, url.find('#'));
    const std::size_t query = address.find('?');
    const std::string path = address.substr(0, query);
    if (needsQuery && query == std::string::npos)
        return false;
    // The path starts after "scheme://authority"; an address without one is a path itself.
    std::size_t pathStart = 0;
    // With a scheme but no "/" after the authority, pathStart becomes npos and no page matches, so
    // a host name is never taken for a page.
    if (const std::size_t scheme = path.find("://"); scheme != std::string::npos)
        pathStart = path.find('/', scheme + 3);
    if (pathStart == std::string::npos)
        return false;
    const std::size_t slash = path.rfind('/');
    const std::string last =
        slash == std::string::npos || slash < pathStart ? path.substr(pathStart) : path.substr(slash + 1);
    return !file.empty() && last == file;
}

std::string CompleteGameBootUrl(const BuildProfile& p, const std::string& url) {
    if (p.ClientMode == kBrowserClient && !Contains(url, "exeparam_showlogin") && Contains(url, "?") &&
        Contains(url, "&"))
        return url + "&exeparam_showlogin=5&g_ad_pm_id=" + p.GameAdPmId;
    return url;
}

LoginNavDecision ClassifyLoginNavigation(const BuildProfile& p, const std::string& url) {
    LoginNavDecision d;
    if (url.empty())
        return d;
    if (AddressNamesPage(url, p.HandOffPage)) {
        d.kind = LoginNavKind::GameBoot;
        // The browser client hands off even when the marker is present.
        bool stay = Contains(url, p.KeepInLoginMarker) && p.ClientMode != kBrowserClient;
        d.handOff = !stay;
        d.cancel = !stay;
        d.isZonePage = AddressNamesPage(url, p.ZonePage);
        if (d.isZonePage)
            d.zone = GetParam(url, "zoneid");
        if (d.handOff)
            d.gameUrl = CompleteGameBootUrl(p, url);
        return d;
    }
    if (AddressNamesPage(url, p.AirGameBootPage)) {
        d.kind = LoginNavKind::AirClient;
        d.cancel = true;
        return d;
    }
    if (Contains(url, p.LoginPortalUrl)) {
        d.kind = LoginNavKind::PortalStep;
        return d;
    }
    return d;
}

} // namespace quorvane
