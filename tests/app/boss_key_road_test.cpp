/*
 * Pins the rule that picks how F9 reaches the launcher. Each row feeds the grab result, the
 * session kind and the portal's answer through both functions, then checks the chosen road,
 * whether it works system-wide, and the log line. On Wayland a bound portal beats a grab; without
 * the portal a grab counts as Xwayland only, which is not system-wide.
 */
#include "app/boss_key_road.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(BossKeyRoad, ThePortalIsAskedInAWaylandSessionAndWinsOnlyThere) {
    const std::string focusOnly = "F9 works only while a launcher window has the focus";
    const std::string xwayland =
        "F9 is grabbed through Xwayland: it works while a launcher window has the focus";
    struct Case {
        bool x11Grab, wayland, portalBound;
        std::string portalWhy;
        BossKeyRoad road;
        bool systemWide;
        std::string logPart;
    };
    const Case cases[] = {
        {true, false, false, "", BossKeyRoad::kX11Grab, true, "F9 is grabbed on the X11 display"},
        // A stray "bound" where the portal was never asked changes nothing.
        {true, false, true, "", BossKeyRoad::kX11Grab, true, "F9 is grabbed on the X11 display"},
        {false, false, false, "", BossKeyRoad::kWindowFocus, false, focusOnly},
        {true, true, true, "", BossKeyRoad::kPortal, true,
         "bound through the desktop portal's global shortcuts"},
        {false, true, true, "", BossKeyRoad::kPortal, true,
         "bound through the desktop portal's global shortcuts"},
        {true, true, false, "no session bus", BossKeyRoad::kXwaylandGrab, false,
         xwayland + " (desktop portal: no session bus)"},
        {false, true, false, "refused (response 2)", BossKeyRoad::kWindowFocus, false,
         focusOnly + " (desktop portal: refused (response 2))"},
    };
    for (const Case& c : cases) {
        // The question to the portal depends on the session alone, so a successful grab must not
        // suppress it on Wayland.
        EXPECT_EQ(AsksPortalForBossKey({c.x11Grab, c.wayland}), c.wayland);
        BossKeyChoice choice = ChooseBossKeyRoad({c.x11Grab, c.wayland}, c.portalBound, c.portalWhy);
        EXPECT_EQ(choice.road, c.road) << c.logPart;
        EXPECT_EQ(choice.systemWide, c.systemWide) << c.logPart;
        // Rows hold only the telling part of the line, hence a substring search; the failed-portal
        // rows include the reason in brackets.
        EXPECT_NE(choice.logLine.find(c.logPart), std::string::npos) << choice.logLine;
        EXPECT_EQ(choice.logLine.rfind("hot key: ", 0), 0u) << choice.logLine;
    }
}

} // namespace
} // namespace quorvane
