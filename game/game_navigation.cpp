/*
 * Sorts an address the game window is about to open into a return to the portal, a game start or
 * plain navigation, with a log line for each.
 */
#include "game/game_navigation.h"

#include "base/page_address.h"
#include "base/query_string.h"
#include "base/text_format.h"

namespace quorvane {
namespace {

bool Contains(std::string_view text, std::string_view part) {
    // An empty part would be found in every text, so an empty portal address would cancel all
    // navigation.
    return !part.empty() && text.find(part) != std::string_view::npos;
}

} // namespace

GameNavigationDecision DecideGameNavigation(std::string_view url, const BuildProfile& p) {
    GameNavigationDecision d;
    // Tested first, so an address that also names the zone page still counts as a portal return.
    if (Contains(url, p.portalUrlSlashed)) {
        d.kind = GameNavigation::kPortalReturn;
        d.cancel = true;
        d.logLine = FormatText("game stop jumpurl:%s", {url});
    } else if (AddressNamesPage(std::string(url), p.zonePage)) {
        d.kind = GameNavigation::kGameBoot;
        d.zone = GetParam(url, "zoneid");
        d.logLine = FormatText("game find gameboot jumpurl:%s", {url});
    } else {
        d.logLine = FormatText("game jumpurl:%s", {url});
    }
    return d;
}

std::string GameNavigationErrorLine(std::string_view url, std::string_view error) {
    return FormatText("game jumpurl:%s [error:%s]", {url, error});
}

} // namespace quorvane
