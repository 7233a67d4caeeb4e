#pragma once
// Which road the boss key (F9) takes to the launcher, and the one log line that says so. An X11
// grab on an X11 display sees the key whichever window has the focus; in a Wayland session only
// the compositor does, so the launcher asks the desktop portal for a global shortcut there and,
// while the portal has not said yes, keeps the key it has: the grab through Xwayland or a filter
// on its own windows, both working only while a launcher window has the focus.
#include <string>

namespace quorvane {

enum class BossKeyRoad {
    kX11Grab,      // grabbed on an X11 display: works whichever window has the focus
    kPortal,       // the desktop portal's global shortcut: likewise
    kXwaylandGrab, // grabbed through Xwayland: only while an X client (a launcher window) has the focus
    kWindowFocus,  // no grab: the launcher's own windows see the key while one has the focus
};

// What start-up found.
struct BossKeyMeans {
    bool x11Grab = false;        // the X11 key grab was taken
    bool waylandSession = false; // a Wayland compositor runs the desktop
};

// Whether the desktop portal is asked for the key.
bool AsksPortalForBossKey(const BossKeyMeans& means);

struct BossKeyChoice {
    BossKeyRoad road;
    // The key reaches a launcher none of whose windows has the focus (so hiding has a way back).
    bool systemWide;
    std::string logLine;
};

// The road once the portal's answer is known: `portalWhy` says why it gave no shortcut (empty
// when it was not asked or bound one).
BossKeyChoice ChooseBossKeyRoad(const BossKeyMeans& means, bool portalBound, const std::string& portalWhy);

} // namespace quorvane
