#include "login/trusted_hosts.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TrustedHosts Hosts() {
    BuildProfile p = MakeProfile("content.test", "portal.test:8080");
    // The operator configuration moved the portal.
    p.portalUrl = "https://Moved.Portal.test/micro";
    // ... and names the game hosts.
    p.operatorGameHosts = "*.Game.test, s1.other.test:9000";
    return TrustedHosts::Of(p);
}

TEST(TrustedHosts, OperatorHostsAndPatterns) {
    const TrustedHosts hosts = Hosts();
    const std::pair<const char*, bool> cases[] = {
        {"http://portal.test:8080/fennic_gameboot.php?zoneid=1", true},
        {"http://portal.test:8081/fennic_gameboot.php?zoneid=1", false},
        {"http://portal.test/fennic_gameboot.php?zoneid=1", false},
        {"https://moved.portal.test/x", true},
        {"http://content.test:1234/x", true},
        {"http://s12.game.test/fennic_gameboot.php?zoneid=1", true},
        {"http://a.b.GAME.test:81/", true},
        {"http://game.test/", false},
        {"http://evilgame.test/", false},
        {"http://game.test.evil.example/", false},
        {"http://s1.other.test:9000/", true},
        {"http://s1.other.test/", false},
        {"https://evil.example/?portal.test:8080", false},
        {"http://portal.test:8080@evil.example/", false},
        {"ftp://content.test/", false},
        {"javascript:location='http://content.test/'", false},
        {"", false},
    };
    for (const auto& [url, covered] : cases)
        EXPECT_EQ(hosts.Covers(url), covered) << url;
}

TEST(TrustedHosts, PatternsThatNameNoHostTrustNothing) {
    TrustedHosts hosts;
    for (const char* pattern : {"*", "*.", "", " ", "*.*.test", "http://x.test/"})
        hosts.AddPattern(pattern);
    for (const char* url : {"http://x.test/", "http://a.test/", "https://evil.example/"})
        EXPECT_FALSE(hosts.Covers(url)) << url;
}

TEST(TrustedHosts, ANavigationIsTrustedOnlyWhenTheLauncherOrATrustedTopLevelPageStartedIt) {
    const TrustedHosts hosts = Hosts();
    const std::string game = "http://s3.game.test/fennic_gameboot.php?zoneid=3";
    const std::string portal = "http://portal.test:8080/micro";
    const std::string foreign = "https://evil.example/";
    using By = NavigationSource::StartedBy;
    struct Case {
        const char* what;
        std::string target;
        NavigationSource from;
        bool trusted;
    };
    const Case cases[] = {
        {"the portal's page to a game host", game, {true, By::kTopLevelPage, portal, {}}, true},
        {"the launcher's own load of the portal", portal, {true, By::kLauncher, "", {}}, true},
        {"the launcher's own load of a foreign host", foreign, {true, By::kLauncher, "", {}}, false},
        {"the portal's page to a foreign host",
         "https://evil.example/fennic_gameboot.php?zoneid=1",
         {true, By::kTopLevelPage, portal, {}},
         false},
        {"a foreign page to a game host", game, {true, By::kTopLevelPage, foreign, {}}, false},
        {"the portal's page, redirected by the content server",
         game,
         {true, By::kTopLevelPage, portal, {"http://content.test/go"}},
         true},
        {"the portal's page, redirected by a foreign host",
         game,
         {true, By::kTopLevelPage, portal, {foreign}},
         false},
        {"the launcher's load, redirected by a foreign host",
         game,
         {true, By::kLauncher, "", {foreign}},
         false},
        {"the top-level page's navigation that another site's frame started",
         game,
         {true, By::kUnknown, "", {}},
         false},
        {"the same, with the portal named", game, {true, By::kUnknown, portal, {}}, false},
        {"a frame of the portal", game, {false, By::kUnknown, "", {}}, false},
        {"a frame, even with a start named", game, {false, By::kTopLevelPage, portal, {}}, false},
        {"an unknown page", game, {true, By::kTopLevelPage, "", {}}, false},
    };
    for (const Case& c : cases) {
        const HostTrust d = DecideNavigationTrust(hosts, c.target, c.from);
        EXPECT_EQ(d.trusted, c.trusted) << c.what;
        EXPECT_EQ(d.why.empty(), c.trusted) << c.what << ": " << d.why;
    }
}

} // namespace
} // namespace quorvane
