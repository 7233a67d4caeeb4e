#pragma once
// The launcher's windows as the game window, the shared commands and the message filter see
// them. The login window implements this and installs itself with setLauncherWindows().
#include <QtGlobal>
#include <string>

class QWidget;
class QSystemTrayIcon;

namespace quorvane {

class TWebBrowserWithUI;
class Tkvtgamefrm;

class LauncherWindows {
public:
    virtual ~LauncherWindows() = default;

    // Any of these may be null while the window does not exist.
    virtual QWidget* loginWindow() = 0;
    virtual QWidget* backgroundWindow() = 0;
    virtual TWebBrowserWithUI* loginBrowser() = 0;
    virtual Tkvtgamefrm* gameWindow() = 0;
    virtual QSystemTrayIcon* tray() = 0;

    // Opens `url` in the login browser and restarts its load watch.
    virtual void LoginWeb(const std::string& url) = 0;
    // Places the login and background windows again (on top).
    virtual void PlaceLoginWindows() = 0;
    // Shows the cache cleaner modally.
    virtual void ShowClearCache() = 0;
    // One server-name lookup for `zone` (the game browser saw a game-boot address).
    virtual void StartServerInfoLookup(const std::string& zone) { Q_UNUSED(zone); }

    // Ends the application (the normal shutdown path). Default: QCoreApplication::quit().
    virtual void Terminate();
    // Minimises every shown window of the application / brings minimised ones back.
    virtual void MinimiseApplication();
    virtual void RestoreApplication();
};

// The installed windows (not owned); null until the launcher installs them.
LauncherWindows* launcherWindows();
void setLauncherWindows(LauncherWindows* windows);

// The shared commands over the installed windows; without windows they do nothing.
void ConfirmExit();
void ShowHide();
void Reload();

} // namespace quorvane
