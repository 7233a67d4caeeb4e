#pragma once
// What the login window asks of the launcher. Its navigation decision (login/navigation_decision.h)
// says what a navigation means, the window emits one typed request, and the session core
// (app/session_core.cpp) answers it.
#include "skin/launcher_requests.h"

#include <string>
#include <variant>

namespace quorvane {
namespace requests {

// The portal jumped into the game: the game window opens `gameUrl`. `zonePage` when the
// address names the zone entered (zone title and one server-name lookup); `trusted` when the
// launcher or the top-level page of a trusted host started the navigation to a trusted host
// (login/trusted_hosts.h), so the game's host may get the player's socket and the helper's trust.
struct HandOff {
    std::string zone;
    std::string gameUrl;
    bool zonePage = false;
    bool trusted = false;
};

// A game-boot address the login window keeps (the air client's own page): the zone is
// entered, no game window opens and no game runs.
struct GameBootKept {
    std::string zone;
    bool zonePage = false;
};

// A trusted navigation reached the air client's page: the client updater starts with `url`
// and the launcher ends.
struct EnterAirClient {
    std::string url;
};

// The login window was closed: the launcher ends.
struct Quit {};

// The window's first showing: the update worker may start.
struct FirstShown {};

// The portal is on screen at its final place (its load watch is done): this run reached the
// login page, and the game window may be made.
struct PortalShown {};

// The hidden check browser exists (FlashCheckBrowser()); the Flash check may run in it, once
// per run.
struct FlashCheckWanted {};

// The login windows were placed on top; the launcher's windows that stay above them follow.
struct WindowsPlaced {};

// The portal's renderer process ended; `reason` says how (browser/renderer_end.h).
struct PortalRendererEnded {
    std::string reason;
};
// The player asked for the portal on the launcher's page that stands in for it.
struct LoadPortalAgain {};
// The hidden Flash check's renderer process ended.
struct FlashCheckRendererEnded {
    std::string reason;
};

} // namespace requests

using LoginRequest =
    std::variant<requests::HandOff, requests::GameBootKept, requests::EnterAirClient, requests::Quit,
                 requests::FirstShown, requests::PortalShown, requests::FlashCheckWanted,
                 requests::WindowsPlaced, requests::PortalRendererEnded, requests::LoadPortalAgain,
                 requests::FlashCheckRendererEnded, SharedRequest>;

} // namespace quorvane
