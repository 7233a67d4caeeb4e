#pragma once
// How the login browser's navigations are classified: the jump into the game (cancelled and
// handed to the game window), an air-client jump, a step inside the portal, or anything else.
#include "base/build_profile.h"
#include "base/page_address.h"

#include <string>

namespace quorvane {

enum class LoginNavKind { kGameBoot, kAirClient, kPortalStep, kOther };

struct LoginNavDecision {
    LoginNavKind kind = LoginNavKind::kOther;
    bool cancel = false;
    // Game boot only:
    bool handOff = false;    // hide the login windows and open the game window
    bool isZonePage = false; // the address holds zonePage: titles and server lookup
    std::string zone;        // "zoneid" of the address (empty when absent)
    std::string gameUrl;     // the address completed with the launcher's parameters
};

LoginNavDecision ClassifyLoginNavigation(const BuildProfile& p, const std::string& url);

// Appends "&exeparam_showlogin=5&g_ad_pm_id=" + gameAdPmId to a game-boot address of the
// browser client that has a query with several pairs and no such parameter yet.
std::string CompleteGameBootUrl(const BuildProfile& p, const std::string& url);

} // namespace quorvane
