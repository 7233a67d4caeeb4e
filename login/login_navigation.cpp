/*
 * Sorts an address by fixed precedence: hand-off page first, then the air client's page, then the
 * portal's own address; the first match returns. No match, or an empty address, leaves the default
 * kOther, which cancels nothing.
 */
#include "login/login_navigation.h"

#include "base/query_string.h"

namespace quorvane {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    // find() matches an empty string at position 0, so without this test a profile value left
    // empty would match any address.
    return !part.empty() && text.find(part) != std::string::npos;
}

} // namespace

std::string CompleteGameBootUrl(const BuildProfile& p, const std::string& url) {
    if (p.clientMode == kBrowserClient && !Contains(url, "exeparam_showlogin") && Contains(url, "?") &&
        Contains(url, "&"))
        return url + "&exeparam_showlogin=5&g_ad_pm_id=" + p.gameAdPmId;
    return url;
}

LoginNavDecision ClassifyLoginNavigation(const BuildProfile& p, const std::string& url) {
    LoginNavDecision d;
    if (url.empty())
        return d;
    if (AddressNamesPage(url, p.handOffPage)) {
        d.kind = LoginNavKind::kGameBoot;
        // The marker keeps an address in the login window for other clients; the browser client
        // hands off regardless.
        bool stay = Contains(url, p.keepInLoginMarker) && p.clientMode != kBrowserClient;
        d.handOff = !stay;
        d.cancel = !stay;
        d.isZonePage = AddressNamesPage(url, p.zonePage);
        if (d.isZonePage)
            d.zone = GetParam(url, "zoneid");
        if (d.handOff)
            d.gameUrl = CompleteGameBootUrl(p, url);
        return d;
    }
    if (AddressNamesPage(url, p.airGameBootPage)) {
        d.kind = LoginNavKind::kAirClient;
        d.cancel = true;
        return d;
    }
    if (Contains(url, p.loginPortalUrl)) {
        d.kind = LoginNavKind::kPortalStep;
        return d;
    }
    return d;
}

} // namespace quorvane
