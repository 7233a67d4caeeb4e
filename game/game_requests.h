#pragma once
// What the game window asks of the launcher. The window emits one typed request; the session
// core (app/session_core.cpp) answers it.
#include "game/client_command.h"
#include "skin/launcher_requests.h"

#include <string>
#include <variant>

namespace quorvane {
namespace requests {

// The game page loaded the game in `zone` (possibly empty).
struct GameBooted {
    std::string zone;
};

// The game page jumped back to the portal; the window has stopped its page and hidden itself.
struct PortalReturn {};

// Alt+F4 on the game window: the launcher ends without the quit question.
struct Terminate {};

// The game page's renderer process ended; `reason` says how (browser/renderer_end.h).
struct GameRendererEnded {
    std::string reason;
};
// The player asked for the game again on the launcher's page that stands in for it.
struct LoadGameAgain {};

} // namespace requests

using GameRequest =
    std::variant<requests::GameBooted, requests::PortalReturn, requests::Terminate,
                 requests::GameRendererEnded, requests::LoadGameAgain, ClientCommand, SharedRequest>;

} // namespace quorvane
