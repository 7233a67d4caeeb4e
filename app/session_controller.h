#pragma once
// The launcher's reactions to what its windows ask for. Windows emit intents (a hand-off, a
// game boot, a return to the portal, a client command naming the player, the shared
// commands); the controller keeps the session's state and answers through a view of the
// windows. The launcher session implements that view over its real windows; tests put
// recording windows in its place.
#include "app/game_session.h"
#include "app/launcher_commands.h"

#include <QObject>
#include <string>

class QWidget;

namespace quorvane {

class LauncherRequests;
class Tkvtgamefrm;
class Tkvtloginfrm;

// What the controller does to the windows, beyond the shared commands' view.
class LauncherWindowsView : public LauncherCommandHost {
public:
    // Either may be null while the window does not exist.
    virtual QWidget* LoginWindow() = 0;
    virtual Tkvtgamefrm* GameWindow() = 0;

    // Opens `url` in the game window (made on demand) and shows it unless the launcher is hidden.
    // Only a `trusted` hand-off may give the game's host the player's socket and the helper's
    // trust.
    virtual void HandOffToGame(const std::string& url, bool launcherShown, bool trusted) = 0;
    // The game window's zone title; `suffix` is empty or ":" and the player's name.
    virtual void ApplyZoneTitle(const std::string& zone, const std::string& suffix) = 0;
    // One server-name lookup for `zone`; its answer titles the game window.
    virtual void StartServerNameLookup(const std::string& zone) = 0;
    // The launcher's title in the tray and in the task bar (the login window's caption).
    virtual void ShowLauncherTitle(const std::string& title) = 0;
    // The login window (with its background) after the return from the game.
    virtual void ShowLoginWindows() = 0;
    virtual void MinimiseApplication() = 0;
    virtual void ShowClearCache() = 0;
    virtual void RestartHelper() = 0;
};

class SessionController : public QObject {
    Q_OBJECT
public:
    explicit SessionController(LauncherWindowsView& windows, QObject* parent = nullptr);

    const GameSession& State() const { return state_; }
    LauncherWindowsView& Windows() { return windows_; }

    // Connects a window's intents to the reactions below.
    void AttachGameWindow(Tkvtgamefrm* game);
    void AttachLoginWindow(Tkvtloginfrm* login);

    // The shared commands.
    void ShowHide();
    void Reload();
    void ConfirmExit();
    void ToggleDebugMode();

    // A game-boot address in either browser. `handOffUrl` is the address the game window
    // gets ("" when the login window keeps the page); `zonePage` says whether the address
    // names the zone the player entered; `gameStarts` whether a game now runs; `trusted` whether
    // the hand-off came from a trusted page to a trusted host (login/trusted_hosts.h).
    void GameBoot(const std::string& zone, const std::string& handOffUrl, bool zonePage, bool gameStarts,
                  bool trusted);
    // The game page jumped back to the portal.
    void PortalReturn();
    // A client command named the zone and the player.
    void PlayerNamed(const std::string& zone, const std::string& playerName);

private:
    void AttachRequests(LauncherRequests* requests);

    LauncherWindowsView& windows_;
    GameSession state_;
    ShowHideState shown_;
};

} // namespace quorvane
