#pragma once
// LauncherSession: the launcher's windows for one normal run. It makes the background, login,
// progress and cleaner windows (and the game window once the portal shows or at the hand-off),
// answers their requests through the session controller, and is the one place that knows more
// than one window.
#include "app/session_controller.h"
#include "tools/cache_cleaner_window.h"

#include <QPointer>
#include <memory>
#include <string>

namespace quorvane {

class AppMessageFilter;
class FlashWiring;
class FlashPlayerWarmUp;
class FirstInputWatch;
class FirstRunHealthWatch;
class HelperPortWatch;
class ServerNameHandOver;
class BackgroundWindow;
class UpdateProgressWindow;
class UpdateWorker;
class CacheCleanerWindow;
class GameWindow;
class LoginWindow;
class BrowserView;
class WindowClassRegistration;

// The launcher's own class: a second start asks its holder to come back ("show"), and the holder
// answers "shown" when it was hidden or minimised, "running" when it was in sight already.
inline constexpr char kLauncherWindowClass[] = "quorvane-launcher";

class LauncherSession final : public LauncherWindowsView, public ClearCacheHost {
public:
    // `flash` decides which pages get the player and how the helper is started; it outlives
    // the session.
    explicit LauncherSession(FlashWiring& flash);
    ~LauncherSession() override;
    LauncherSession(const LauncherSession&) = delete;
    LauncherSession& operator=(const LauncherSession&) = delete;

    // The skinned background, on screen before any browser-engine object exists.
    void ShowBackground();
    // The other windows and the application-wide filters; the login window shows. `updates`
    // outlives the session.
    void Open(UpdateWorker& updates);
    // Starts this run's resource helper; its pages get the socket proxy once its port is
    // confirmed as the started helper's.
    void StartHelperForPages();
    // Whether the boss key reaches the launcher while none of its windows has the focus (a key
    // grab on X11; in a Wayland session only the compositor sees such keys).
    void SetBossKeySystemWide(bool systemWide) { bossKeySystemWide_ = systemWide; }

    // LauncherCommandHost
    bool LoginWindowShowing() const override;
    bool LoginBrowserExists() const override;
    bool GameWindowExists() const override;
    bool GameWindowShowing() const override;
    bool GameBrowserExists() const override;
    void SetLoginWindowsVisible(bool visible) override;
    void SetGameWindowVisible(bool visible) override;
    void RestoreApplication() override;
    void MinimiseApplication() override;
    bool ApplicationMinimised() const override;
    bool HiddenLauncherCanComeBack() const override;
    void PlaceLoginWindows() override;
    void LoginWeb(const std::string& url) override;
    void NavigateGame(const std::string& url) override;
    void Terminate() override;

    // LauncherWindowsView
    QWidget* LoginWidget() override;
    GameWindow* GameWindowIfMade() override;
    void HandOffToGame(const std::string& url, bool launcherShown, bool trusted) override;
    void ApplyZoneTitle(const std::string& zone, const std::string& suffix) override;
    void StartServerNameLookup(const std::string& zone) override;
    void ShowLauncherTitle(const std::string& title) override;
    void ShowLoginWindows() override;
    void ShowClearCache() override;
    void RestartHelper() override;
    void StartUpdates() override;
    void PortalShown() override;
    void StartFlashCheck() override;
    void KeepAboveLoginWindows() override;

    // ClearCacheHost
    bool GameSessionReady() const override;
    void GameDocumentSource(SourceReady done) override;
    bool LoginSessionReady() const override;
    void LoginDocumentSource(SourceReady done) override;
    void PlaceGameWindow(const Rect& r) override;
    std::vector<std::string> BrowserCacheDirs() const override;
    std::vector<std::string> EngineStorageDirs() const override;
    void ClearEngineCache() override;
    void ToggleDebugMode() override;

private:
    // The game window (with its browser page, which costs a renderer process) is made once
    // the portal is on screen, or at the hand-off if that comes first.
    GameWindow* EnsureGame();
    // Has the player compiled in a hidden page while the portal is on screen, from the first key
    // or mouse button pressed in the login window on.
    void WarmUpFlashPlayer();

    FlashWiring& flash_;
    UpdateWorker* updates_ = nullptr;
    std::unique_ptr<HelperPortWatch> helperPort_;
    std::unique_ptr<SessionController> controller_;
    std::unique_ptr<ServerNameHandOver> serverNames_;
    QPointer<BackgroundWindow> background_;
    QPointer<LoginWindow> login_;
    QPointer<UpdateProgressWindow> updateProgress_;
    QPointer<GameWindow> game_;
    QPointer<CacheCleanerWindow> clear_;
    std::unique_ptr<FirstInputWatch> playerWarmUpWatch_;
    std::unique_ptr<FirstRunHealthWatch> firstRunHealth_;
    std::unique_ptr<FlashPlayerWarmUp> playerWarmUp_;
    std::unique_ptr<AppMessageFilter> messageFilter_;
    std::unique_ptr<QObject> rightButtons_;
    std::unique_ptr<WindowClassRegistration> instance_;
    bool bossKeySystemWide_ = false;
};

} // namespace quorvane
