#include "base/overloaded.h"
#include "login/navigation_decision.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using By = NavigationSource::StartedBy;

const std::string kPortal = "http://portal.test/micro";
const std::string kBoot = "http://s1.game.test/fennic_gameboot.php?zoneid=12&sign=abc";
const std::string kBootCompleted = kBoot + "&exeparam_showlogin=5&g_ad_pm_id=";
const std::string kAir = "http://portal.test/fennic_airgameboot.php?pid=1";
const std::string kForeign = "http://evil.example/go";

// What the window would find: the addresses of these hosts are on trusted hosts.
HostCoverage Cover(const LoginNavigationFacts& f) {
    std::vector<std::string> addresses = f.redirectedFrom;
    addresses.push_back(f.url);
    addresses.push_back(f.startPage);
    HostCoverage coverage;
    for (const std::string& a : addresses)
        for (const char* host : {"http://portal.test/", "http://content.test/", "http://s1.game.test/"})
            if (a.rfind(host, 0) == 0)
                coverage.trusted.push_back(a);
    return coverage;
}

struct Start {
    By by = By::kUnknown;
    std::string page;
    std::vector<std::string> redirectedFrom;
    bool topLevel = true;
    // Empty: the start is this navigation's.
    std::string address;
};

LoginNavigationFacts Facts(const std::string& url, const Start& start, bool capturing = false) {
    LoginNavigationFacts f;
    f.url = url;
    f.topLevel = start.topLevel;
    if (start.topLevel) {
        f.startAddress = start.address.empty() ? url : start.address;
        f.startedBy = start.by;
        f.startPage = start.page;
        f.redirectedFrom = start.redirectedFrom;
    }
    f.capturingAccount = capturing;
    f.trustedAddresses = Cover(f);
    return f;
}

// The action as one comparable text.
std::string Describe(const NavigationAction& action) {
    return std::visit(Overloaded{
                          [](const navigation::Allow&) { return std::string("allow"); },
                          [](const navigation::WatchAccount&) { return std::string("watch account"); },
                          [](const navigation::Refuse&) { return std::string("refuse"); },
                          [](const requests::GameBootKept& k) {
                              return "keep zone=" + k.zone + (k.zonePage ? " zone page" : "");
                          },
                          [](const requests::HandOff& h) {
                              return "hand off " + h.gameUrl + " zone=" + h.zone +
                                     (h.zonePage ? " zone page" : "") +
                                     (h.trusted ? " trusted" : " untrusted");
                          },
                          [](const requests::EnterAirClient& e) { return "air client " + e.url; },
                      },
                      action);
}

std::string NotTrusted(const std::string& url, const std::string& why) {
    return "game hand-off not trusted (" + url + "): " + why +
           "; the game opens without the player's socket and the helper's trust";
}

const std::string kFrameWhy = "a frame navigated, and the browser does not name the frame's document";
const std::string kUnknownWhy = "neither the launcher nor the top-level page started the navigation (another "
                                "site's frame, or a start the browser does not name)";

TEST(LoginNavigationDecision, ClassificationAndTrustMeet) {
    const std::string stop = "login stop jumpurl:" + kBoot;
    const std::string fix = "fix login stop jumpurl:" + kBootCompleted;
    const std::string trustedHandOff = "hand off " + kBootCompleted + " zone=12 zone page trusted";
    const std::string untrustedHandOff = "hand off " + kBootCompleted + " zone=12 zone page untrusted";
    struct Case {
        const char* what;
        LoginNavigationFacts facts;
        int clientMode;
        bool cancel;
        std::string action;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"the launcher's own load of a game boot",
         Facts(kBoot, {By::kLauncher}),
         5,
         true,
         trustedHandOff,
         {stop, fix}},
        {"the portal's page to the game",
         Facts(kBoot, {By::kTopLevelPage, kPortal}),
         5,
         true,
         trustedHandOff,
         {stop, fix}},
        {"the portal's page, redirected by the content server",
         Facts(kBoot, {By::kTopLevelPage, kPortal, {"http://content.test/go"}}),
         5,
         true,
         trustedHandOff,
         {stop, fix}},
        {"a frame of another site",
         Facts(kBoot, {By::kTopLevelPage, kPortal, {}, false}),
         5,
         true,
         untrustedHandOff,
         {stop, fix, NotTrusted(kBoot, kFrameWhy)}},
        {"the top-level page led away by another site's frame",
         Facts(kBoot, {By::kUnknown}),
         5,
         true,
         untrustedHandOff,
         {stop, fix, NotTrusted(kBoot, kUnknownWhy)}},
        {"the portal's page, redirected through a foreign host",
         Facts(kBoot, {By::kTopLevelPage, kPortal, {kForeign}}),
         5,
         true,
         untrustedHandOff,
         {stop, fix,
          NotTrusted(kBoot,
                     "the navigation was redirected from " + kForeign + ", which is not on a trusted host")}},
        {"a foreign top-level page",
         Facts(kBoot, {By::kTopLevelPage, kForeign}),
         5,
         true,
         untrustedHandOff,
         {stop, fix, NotTrusted(kBoot, "the navigating page " + kForeign + " is not on a trusted host")}},
        {"a start the browser knows for another address",
         Facts(kBoot, {By::kTopLevelPage, kPortal, {}, true, "http://portal.test/later"}),
         5,
         true,
         untrustedHandOff,
         {stop, fix, NotTrusted(kBoot, kUnknownWhy)}},
        {"the portal's page to a game boot on a foreign host",
         Facts("http://evil.example/fennic_gameboot.php?zoneid=3", {By::kTopLevelPage, kPortal}),
         5,
         true,
         "hand off http://evil.example/fennic_gameboot.php?zoneid=3 zone=3 zone page untrusted",
         {"login stop jumpurl:http://evil.example/fennic_gameboot.php?zoneid=3",
          "fix login stop jumpurl:http://evil.example/fennic_gameboot.php?zoneid=3",
          NotTrusted("http://evil.example/fennic_gameboot.php?zoneid=3",
                     "the address is not on a trusted host")}},
        {"a game boot the air client's build keeps",
         Facts("http://s1.game.test/fennic_gameboot.php?zoneid=4&iswd=1", {By::kTopLevelPage, kPortal}),
         6,
         false,
         "keep zone=4 zone page",
         {"login stop jumpurl:http://s1.game.test/fennic_gameboot.php?zoneid=4&iswd=1"}},
        {"the portal's page to the air client",
         Facts(kAir, {By::kTopLevelPage, kPortal}),
         5,
         true,
         "air client " + kAir,
         {}},
        {"a frame to the air client",
         Facts(kAir, {By::kTopLevelPage, kPortal, {}, false}),
         5,
         true,
         "refuse",
         {"air client not started for " + kAir + ": " + kFrameWhy}},
        {"the air client, redirected through a foreign host",
         Facts(kAir, {By::kLauncher, "", {kForeign}}),
         5,
         true,
         "refuse",
         {"air client not started for " + kAir + ": the navigation was redirected from " + kForeign +
          ", which is not on a trusted host"}},
        {"a step inside the portal",
         Facts(kPortal + "/login.php", {By::kTopLevelPage, kPortal}),
         5,
         false,
         "watch account",
         {"login get account:" + kPortal + "/login.php"}},
        {"a frame of another site elsewhere",
         Facts(kForeign, {By::kUnknown, "", {}, false}),
         5,
         false,
         "allow",
         {"login jumpurl:" + kForeign}},
    };
    for (const Case& c : cases) {
        BuildProfile p = MakeProfile("content.test", "portal.test");
        p.clientMode = c.clientMode;
        const LoginNavigation n = DecideLoginNavigation(p, c.facts);
        EXPECT_EQ(n.cancel, c.cancel) << c.what;
        EXPECT_EQ(Describe(n.action), c.action) << c.what;
        EXPECT_EQ(n.log, c.log) << c.what;
        EXPECT_FALSE(n.readLeavingPage) << c.what;
    }
}

TEST(LoginNavigationDecision, TheNavigationAfterAPortalStepReadsThePageItLeaves) {
    const BuildProfile p = MakeProfile("content.test", "portal.test");
    for (const std::string& url : {kBoot, kAir, kPortal + "/next", kForeign}) {
        EXPECT_TRUE(DecideLoginNavigation(p, Facts(url, {By::kTopLevelPage, kPortal}, true)).readLeavingPage)
            << url;
        EXPECT_FALSE(
            DecideLoginNavigation(p, Facts(url, {By::kTopLevelPage, kPortal}, false)).readLeavingPage)
            << url;
    }
}

// A page found loaded or failing to load: only the air client's page, and only when trusted.
TEST(LoginNavigationDecision, AirClientEntryOfALoadedPage) {
    const BuildProfile p = MakeProfile("content.test", "portal.test");
    struct Case {
        LoginNavigationFacts facts;
        std::string action;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {Facts(kAir, {By::kTopLevelPage, kPortal}), "air client " + kAir, {}},
        {Facts(kAir, {By::kUnknown}), "refuse", {"air client not started for " + kAir + ": " + kUnknownWhy}},
        {Facts(kBoot, {By::kTopLevelPage, kPortal}), "allow", {}},
        {Facts(kPortal, {By::kLauncher}), "allow", {}},
    };
    for (const Case& c : cases) {
        const LoginNavigation n = DecideAirClientEntry(p, c.facts);
        EXPECT_EQ(Describe(n.action), c.action) << c.facts.url;
        EXPECT_EQ(n.log, c.log) << c.facts.url;
    }
}

} // namespace
} // namespace quorvane
