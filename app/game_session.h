#pragma once
// What changes while the launcher runs, on the GUI thread. The session controller holds the
// one instance and is its only writer; windows learn of it through the controller's commands.
#include <string>

namespace quorvane {

struct GameSession {
    // The zone of the last game-boot address ("" before any).
    std::string currentZone;
    // Between a hand-off (or a game boot in the game window) and the return to the portal.
    bool gameRunning = false;
    // The address the game window was handed.
    std::string gameUrl;
    // The application's title: the launcher title, with the player's name once a client
    // command has named it.
    std::string applicationTitle;
    // Turned on and off by the cache cleaner's maintenance word; F12 opens the portal then.
    bool debugMode = false;
};

} // namespace quorvane
