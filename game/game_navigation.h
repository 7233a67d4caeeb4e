#pragma once
// What the game browser does with each of its navigations (frames included).
#include "base/build_profile.h"

#include <string>
#include <string_view>

namespace quorvane {

enum class GameNavigation {
    kPortalReturn, // the page went back to the portal: cancel, and return to the login window
    kGameBoot,     // the game itself loading: record the zone, titles, one server-name lookup
    kPlain,        // anything else proceeds
};

struct GameNavigationDecision {
    GameNavigation kind = GameNavigation::kPlain;
    bool cancel = false;
    std::string zone;    // kGameBoot: "zoneid" of the address, empty when missing
    std::string logLine; // the diagnostic line for this navigation
};

GameNavigationDecision DecideGameNavigation(std::string_view url, const BuildProfile& p);

// The line logged when deciding fails.
std::string GameNavigationErrorLine(std::string_view url, std::string_view error);

} // namespace quorvane
