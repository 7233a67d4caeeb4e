#include "login/navigation_decision.h"

#include "base/page_address.h"
#include "base/text_format.h"
#include "login/login_navigation.h"

namespace quorvane {
namespace {

HostTrust TrustOf(const LoginNavigationFacts& facts) {
    NavigationSource from;
    from.topLevel = facts.topLevel;
    // A start the browser knows for another address (a later navigation's) says nothing of this one.
    if (facts.topLevel && facts.startAddress == facts.url) {
        from.startedBy = facts.startedBy;
        from.page = facts.startPage;
        from.redirectedFrom = facts.redirectedFrom;
    }
    return DecideNavigationTrust(facts.trustedAddresses, facts.url, from);
}

} // namespace

LoginNavigation DecideAirClientEntry(const BuildProfile& p, const LoginNavigationFacts& facts) {
    LoginNavigation n;
    n.action = navigation::Allow{};
    if (!AddressNamesPage(facts.url, p.airGameBootPage))
        return n;
    n.cancel = true;
    const HostTrust trust = TrustOf(facts);
    if (!trust.trusted) {
        n.log.push_back(FormatText("air client not started for %s: %s", {facts.url, trust.why}));
        n.action = navigation::Refuse{};
        return n;
    }
    n.action = requests::EnterAirClient{facts.url};
    return n;
}

LoginNavigation DecideLoginNavigation(const BuildProfile& p, const LoginNavigationFacts& facts) {
    const LoginNavDecision d = ClassifyLoginNavigation(p, facts.url);
    LoginNavigation n;
    switch (d.kind) {
    case LoginNavKind::kGameBoot: {
        n.log.push_back(FormatText("login stop jumpurl:%s", {facts.url}));
        if (!d.handOff) {
            n.action = requests::GameBootKept{d.zone, d.isZonePage};
            break;
        }
        n.log.push_back(FormatText("fix login stop jumpurl:%s", {d.gameUrl}));
        const HostTrust trust = TrustOf(facts);
        if (!trust.trusted)
            n.log.push_back(
                FormatText("game hand-off not trusted (%s): %s; the game opens without the player's "
                           "socket and the helper's trust",
                           {facts.url, trust.why}));
        n.action = requests::HandOff{d.zone, d.gameUrl, d.isZonePage, trust.trusted};
        break;
    }
    case LoginNavKind::kAirClient:
        n = DecideAirClientEntry(p, facts);
        break;
    case LoginNavKind::kPortalStep:
        n.log.push_back(FormatText("login get account:%s", {facts.url}));
        n.action = navigation::WatchAccount{};
        break;
    case LoginNavKind::kOther:
        n.log.push_back(FormatText("login jumpurl:%s", {facts.url}));
        n.action = navigation::Allow{};
        break;
    }
    n.cancel = d.cancel;
    n.readLeavingPage = facts.capturingAccount;
    return n;
}

std::string LoginNavigationErrorLine(const std::string& url, const std::string& error) {
    return FormatText("login jumpurl:%s [error:%s]", {url, error});
}

} // namespace quorvane
