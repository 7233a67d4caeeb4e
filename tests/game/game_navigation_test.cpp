/*
 * Runs addresses through DecideGameNavigation and compares the kind of jump, whether it is
 * cancelled, the zone it names and the line for the log. Nothing is loaded: the decision is made
 * from the address and the profile alone.
 */
#include "game/game_navigation.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(GameNavigation, ClassifiesTheGamePagesJumps) {
    // The second argument is the portal's host, which the first two rows are built on.
    BuildProfile p = MakeProfile("c.test:1", "portal.test:2");
    struct Case {
        std::string url;
        GameNavigation kind;
        bool cancel;
        std::string zone;
        std::string log;
    } cases[] = {
        // the portal reached through a redirect address that carries it after a "/"
        {"http://g.test/out.php?u=/http://portal.test:2/micro/index", GameNavigation::kPortalReturn, true, "",
         "game stop jumpurl:http://g.test/out.php?u=/http://portal.test:2/micro/index"},
        // the portal itself is no "/" + portal address
        {"http://portal.test:2/micro", GameNavigation::kPlain, false, "",
         "game jumpurl:http://portal.test:2/micro"},
        {"http://g.test/fennic_gameboot.php?zoneid=25&u=a", GameNavigation::kGameBoot, false, "25",
         "game find gameboot jumpurl:http://g.test/fennic_gameboot.php?zoneid=25&u=a"},
        {"http://g.test/fennic_gameboot.php?u=a", GameNavigation::kGameBoot, false, "",
         "game find gameboot jumpurl:http://g.test/fennic_gameboot.php?u=a"},
        {"http://g.test/FENNIC_gameboot.php?zoneid=1", GameNavigation::kPlain, false, "",
         "game jumpurl:http://g.test/FENNIC_gameboot.php?zoneid=1"},
        {"http://g.test/main.swf", GameNavigation::kPlain, false, "", "game jumpurl:http://g.test/main.swf"},
        // the zone page is the address's file name, never a text of its query or fragment
        {"http://g.test/s/1/fennic_gameboot.php?zoneid=2", GameNavigation::kGameBoot, false, "2",
         "game find gameboot jumpurl:http://g.test/s/1/fennic_gameboot.php?zoneid=2"},
        {"http://ad.test/go.php?next=fennic_gameboot.php?zoneid=9", GameNavigation::kPlain, false, "",
         "game jumpurl:http://ad.test/go.php?next=fennic_gameboot.php?zoneid=9"},
        {"http://ad.test/x.html#fennic_gameboot.php?zoneid=9", GameNavigation::kPlain, false, "",
         "game jumpurl:http://ad.test/x.html#fennic_gameboot.php?zoneid=9"},
        {"http://g.test/fennic_gameboot.php", GameNavigation::kPlain, false, "",
         "game jumpurl:http://g.test/fennic_gameboot.php"},
    };
    // The kPortalReturn row is the one that is cancelled; a game boot goes on loading and hands
    // over its zone. A boot address with a query but no zoneid is still a boot, with an empty
    // zone, while the bare page without a question mark is a plain jump.
    for (const Case& c : cases) {
        GameNavigationDecision d = DecideGameNavigation(c.url, p);
        EXPECT_EQ(d.kind, c.kind) << c.url;
        EXPECT_EQ(d.cancel, c.cancel) << c.url;
        EXPECT_EQ(d.zone, c.zone) << c.url;
        EXPECT_EQ(d.logLine, c.log);
    }
}

TEST(GameNavigation, ErrorLine) {
    // The address holds a %s to show that it is copied as text and not used as a format for the
    // error.
    EXPECT_EQ(GameNavigationErrorLine("http://a/%s", "bad"), "game jumpurl:http://a/%s [error:bad]");
}

} // namespace
} // namespace quorvane
