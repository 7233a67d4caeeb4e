#include "login/login_navigation.h"

#include "base/query_string.h"

namespace quorvane {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

} // namespace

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
