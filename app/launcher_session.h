#pragma once
// LauncherSession: the launcher's windows for one normal run. It makes the background, login,
// progress and cleaner windows (and the game window once the portal shows or at the hand-off),
// hands every request of theirs to the session core with what the windows show, carries out
// the effects the core answers, and is the one place that knows more than one window.
#include "app/session_core.h"
#include "browser/page_sound.h"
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

class LauncherSession final : public ClearCacheHost {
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

    // Every request of the windows, the filters and a second start goes through one of these.
    void Handle(const LoginRequest& request);
    void Handle(const GameRequest& request);
    void Handle(const LauncherRequest& request);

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
    // What the windows show now, for the core's decisions.
    WindowFacts Facts() const;
    // Carries out the core's answer, in order; a second start's reply is kept in `reply`.
    void Carry(const Effects& effects, std::string* reply = nullptr);
    void OpenGame(const effects::OpenGame& open);
    void OpenUpdateProgress();
    void SetLoginWindowsVisible(bool visible);
    void SilencePages(bool silent);
    void RestoreApplication();
    void MinimiseApplication();
    bool ApplicationMinimised() const;
    void TitleLauncher(const std::string& title);
    void ShowClearCache();
    void RestartHelper();
    void StartUpdates();
    void PortalShown();
    void StartFlashCheck();
    void KeepAboveLoginWindows();
    // The game window (with its browser page, which costs a renderer process) is made once
    // the portal is on screen, or at the hand-off if that comes first.
    GameWindow* EnsureGame();
    // Has the player compiled in a hidden page while the portal is on screen, from the first key
    // or mouse button pressed in the login window on.
    void WarmUpFlashPlayer();

    FlashWiring& flash_;
    UpdateWorker* updates_ = nullptr;
    std::unique_ptr<HelperPortWatch> helperPort_;
    SessionCore core_;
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
    std::unique_ptr<QObject> restoreWatch_;
    std::unique_ptr<WindowClassRegistration> instance_;
    bool bossKeySystemWide_ = false;
    // The boss key's silence over every page, with each page's own earlier mute state.
    PageSound sound_;
};

} // namespace quorvane
