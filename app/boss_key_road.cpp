/*
 * Stateless rules that turn the start-up findings and the portal's answer into one road, its reach
 * and its log line; the first matching case wins, so the order of the checks matters.
 */
#include "app/boss_key_road.h"

namespace quorvane {

bool AsksPortalForBossKey(const BossKeyMeans& means) {
    return means.waylandSession;
}

BossKeyChoice ChooseBossKeyRoad(const BossKeyMeans& means, bool portalBound, const std::string& portalWhy) {
    // Begins with a space because it is appended to a finished sentence: "denied" becomes "
    // (desktop portal: denied)".
    const std::string why = portalWhy.empty() ? "" : " (desktop portal: " + portalWhy + ")";
    if (portalBound && AsksPortalForBossKey(means))
        return {BossKeyRoad::kPortal, true,
                "hot key: F9 is bound through the desktop portal's global shortcuts: it works whichever "
                "window has "
                "the focus"};
    if (means.x11Grab && !means.waylandSession)
        return {BossKeyRoad::kX11Grab, true, "hot key: F9 is grabbed on the X11 display"};
    // An X11 session with a grab has already returned, so a grab here belongs to a Wayland
    // session.
    if (means.x11Grab)
        return {BossKeyRoad::kXwaylandGrab, false,
                "hot key: F9 is grabbed through Xwayland: it works while a launcher window has the focus" +
                    why};
    return {BossKeyRoad::kWindowFocus, false,
            "hot key: no system-wide key grab here: F9 works only while a launcher window has the focus" +
                why};
}

} // namespace quorvane
