#pragma once
// The launcher's reactions to what its windows ask for. Each window emits one typed request
// (login/login_requests.h, game/game_requests.h, the shared ones in skin/launcher_requests.h);
// the controller answers them all in Handle, keeps the session's state and acts through a
// view of the windows. The launcher session implements that view over its real windows;
// tests put recording windows in its place.
#include "app/game_session.h"
#include "app/launcher_commands.h"
#include "game/game_requests.h"
#include "login/login_requests.h"

#include <QObject>
#include <string>

class QWidget;

namespace quorvane {

class GameWindow;
class LoginWindow;

// What the controller does to the windows, beyond the shared commands' view.
class LauncherWindowsView : public LauncherCommandHost {
public:
    // Either may be null while the window does not exist.
    virtual QWidget* LoginWidget() = 0;
    virtual GameWindow* GameWindowIfMade() = 0;

    // Opens `url` in the game window (made on demand) and shows it unless the launcher is
    // hidden; the one place the game page is first loaded. Only a `trusted` hand-off may give
    // the game's host the player's socket and the helper's trust.
    virtual void HandOffToGame(const std::string& url, bool launcherShown, bool trusted) = 0;
    // The game window's zone title; `suffix` is empty or ":" and the player's name.
    virtual void ApplyZoneTitle(const std::string& zone, const std::string& suffix) = 0;
    // One server-name lookup for `zone`; its answer titles the game window.
    virtual void StartServerNameLookup(const std::string& zone) = 0;
    // The launcher's title in the tray and in the task bar (the login window's caption).
    virtual void ShowLauncherTitle(const std::string& title) = 0;
    // The login window (with its background) after the return from the game.
    virtual void ShowLoginWindows() = 0;
    virtual void ShowClearCache() = 0;
    virtual void RestartHelper() = 0;
    // The login window's first showing: the update worker may start.
    virtual void StartUpdates() = 0;
    // The portal is on screen: the run reached the login page; the game window may be made.
    virtual void PortalShown() = 0;
    // The Flash check runs in the login window's hidden check browser.
    virtual void StartFlashCheck() = 0;
    // The login windows were placed on top: the windows that stay above them follow.
    virtual void KeepAboveLoginWindows() = 0;
};

class SessionController : public QObject {
    Q_OBJECT
public:
    explicit SessionController(LauncherWindowsView& windows, QObject* parent = nullptr);

    const GameSession& State() const { return state_; }
    LauncherWindowsView& Windows() { return windows_; }

    // Connects a window's requests to Handle.
    void AttachGameWindow(GameWindow* game);
    void AttachLoginWindow(LoginWindow* login);

    // The answers to every request of the windows.
    void Handle(const LoginRequest& request);
    void Handle(const GameRequest& request);

    // The shared commands (also reached through the application-wide keys).
    void ShowHide();
    // A second start of the launcher asked for this one; true when it was out of sight.
    bool BringBack();
    void Reload();
    void ConfirmExit();
    void ToggleDebugMode();

private:
    void Handle(const SharedRequest& request);
    void Handle(const ClientCommand& command);
    // The zone the player entered: the game window's title and one server-name lookup when
    // the address names it.
    void EnterZone(const std::string& zone, bool zonePage);
    void HandOff(const requests::HandOff& handOff);
    void PortalReturn();
    void PlayerNamed(const commands::PlayerNamed& named);
    // Starts the client updater with the air client's address, once per run, and ends the
    // launcher.
    void EnterAirClient(const std::string& url);

    LauncherWindowsView& windows_;
    GameSession state_;
    ShowHideState shown_;
    bool airClientEntered_ = false;
};

} // namespace quorvane
