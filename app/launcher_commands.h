#pragma once
// The launcher's shared commands (quit with a question, the show/hide boss key, reload,
// the hosts file, the link buttons), decided over a small view of the windows so the
// rules can be exercised without any window.
#include "app/game_session.h"
#include "base/build_profile.h"

#include <string>

namespace quorvane {

// What the commands need of the windows. Queries answer for windows that may not exist.
class LauncherCommandHost {
public:
    virtual ~LauncherCommandHost() = default;

    virtual bool LoginWindowShowing() const = 0;
    virtual bool LoginBrowserExists() const = 0;
    virtual bool GameWindowExists() const = 0;
    virtual bool GameWindowShowing() const = 0;
    virtual bool GameBrowserExists() const = 0;

    // The login window together with its layered background window.
    virtual void SetLoginWindowsVisible(bool visible) = 0;
    virtual void SetGameWindowVisible(bool visible) = 0;
    virtual void RestoreApplication() = 0;
    // Every window of the launcher to the task bar, and whether any of them is there now.
    virtual void MinimiseApplication() = 0;
    virtual bool ApplicationMinimised() const = 0;
    // Whether hidden windows have a way back: a tray icon, or a boss key that reaches the
    // launcher while none of its windows has the focus.
    virtual bool HiddenLauncherCanComeBack() const = 0;
    virtual void PlaceLoginWindows() = 0;
    virtual void LoginWeb(const std::string& url) = 0;
    virtual void NavigateGame(const std::string& url) = 0;
    virtual void Terminate() = 0;
};

// Whether the launcher's windows are shown: true at start, toggled only by ShowHide.
struct ShowHideState {
    bool shown = true;
    // Minimised by the boss key for want of a tray. A Wayland client never learns whether its
    // window is still minimised, so the launcher remembers it.
    bool minimisedByKey = false;
};

// Hides or shows the launcher: the login and background windows, or the game window while a
// game runs. Coming back restores a minimised application and places the login windows again.
// Where nothing would bring hidden windows back (no tray icon, no system-wide key), hiding
// minimises them to the task bar instead, and the next toggle restores them.
void ShowHide(LauncherCommandHost& host, ShowHideState& state, const GameSession& r);

// A second start of the launcher asks this one to come back: shown again when the boss key hid
// it, restored when it was minimised. Returns whether it was out of sight.
bool BringBack(LauncherCommandHost& host, ShowHideState& state, const GameSession& r);

// Reloads the game while it runs and shows, and the portal while the login window shows.
void Reload(LauncherCommandHost& host, const GameSession& r, const BuildProfile& p);

// Asks the quit question (OK/Cancel, Cancel the default); OK terminates the application.
void ConfirmExit(LauncherCommandHost& host);

// The hosts file in the desktop's handler for it (a text editor).
inline constexpr char kHostsFilePath[] = "/etc/hosts";
void OpenHosts();

enum class LinkButton { Bbs, Recharge, Support, MainSite, Other };
// The address a link button opens; empty for `Other` (the browser's home page).
std::string LinkAddress(LinkButton b, const BuildProfile& p);
// Opens it in the default browser; the result is not checked.
void OpenLink(LinkButton b, const BuildProfile& p);

} // namespace quorvane
