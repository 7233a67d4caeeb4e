/*
 * Stands in for the launcher's windows behind the LauncherWindowsView interface. Calls from the
 * controller are counted, appended to a list, passed to a real window where a test has supplied
 * one, or ignored. State questions are answered from the widgets held here, so a test can steer
 * the answers by showing, hiding or setting them. Requests travel the other way: Watch connects a
 * real window's signal to a list that the test can read.
 */
#pragma once
// The launcher's windows as the session controller sees them, for tests of one real window:
// the others are plain widgets, and what is asked of them is recorded, as are the requests the
// watched windows send.
#include "app/helper_deploy.h"
#include "app/session_controller.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "browser/browser_view.h"
#include "game/game_window.h"
#include "login/login_window.h"

#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::test {

class RecordingWindows : public LauncherWindowsView {
public:
    QWidget login;
    QWidget background;
    std::unique_ptr<BrowserView> loginView;
    // Null until a test sets it, and not deleted here. While it is null, the calls meant for the
    // game window still record what they record but forward nothing.
    GameWindow* game = nullptr;
    QSystemTrayIcon trayIcon;
    std::vector<std::string> loginWebs;
    std::vector<std::string> lookups;
    std::vector<std::string> handOffs;
    // Grows together with handOffs, so the same index in both lists describes one hand-off.
    std::vector<bool> trustedHandOffs;
    std::vector<std::string> zoneTitles;
    int placed = 0;
    int terminated = 0;
    int clearCache = 0;
    int updateStarts = 0;
    int portalShown = 0;
    int flashChecks = 0;
    // Every request of the watched windows, in order.
    std::vector<LoginRequest> loginRequests;
    std::vector<GameRequest> gameRequests;
    // What a helper restart does; the launcher's own start in the game directory when unset.
    std::function<void()> onRestartHelper;

    // The lambda captures this object, and login is the connection's context: Qt drops the
    // connection when login is destroyed, even if the watched window lives on.
    void Watch(LoginWindow* window) {
        QObject::connect(window, &LoginWindow::requested, &login,
                         [this](const LoginRequest& r) { loginRequests.push_back(r); });
    }
    void Watch(GameWindow* window) {
        QObject::connect(window, &GameWindow::requested, &login,
                         [this](const GameRequest& r) { gameRequests.push_back(r); });
    }

    bool LoginWindowShowing() const override { return login.isVisible(); }
    bool LoginBrowserExists() const override { return loginView != nullptr; }
    bool GameWindowExists() const override { return game != nullptr; }
    bool GameWindowShowing() const override { return game && game->isVisible(); }
    bool GameBrowserExists() const override { return game && game->gameBrowser(); }
    // Switches both login widgets together, unlike ShowLoginWindows, which shows login alone and
    // leaves background as it was.
    void SetLoginWindowsVisible(bool visible) override {
        background.setVisible(visible);
        login.setVisible(visible);
    }
    void SetGameWindowVisible(bool visible) override {
        if (game)
            game->setVisible(visible);
    }
    void RestoreApplication() override {}
    // One minimised window is enough, be it login or game.
    bool ApplicationMinimised() const override {
        return login.isMinimized() || (game && game->isMinimized());
    }
    bool HiddenLauncherCanComeBack() const override { return true; }
    void PlaceLoginWindows() override { ++placed; }
    void LoginWeb(const std::string& url) override { loginWebs.push_back(url); }
    // Leaves no record here; a test sees the effect only in the game window itself. HandOffToGame
    // is the call that keeps its address.
    void NavigateGame(const std::string& url) override {
        if (game)
            game->NavigateGame(QString::fromStdString(url));
    }
    void Terminate() override { ++terminated; }

    QWidget* LoginWidget() override { return &login; }
    GameWindow* GameWindowIfMade() override { return game; }
    // The address is noted even when there is no game window to navigate. The unnamed flag is
    // dropped.
    void HandOffToGame(const std::string& url, bool, bool trusted) override {
        handOffs.push_back(url);
        trustedHandOffs.push_back(trusted);
        if (game)
            game->NavigateGame(QString::fromStdString(url));
    }
    // Only the zone is recorded; the suffix reaches just the game window.
    void ApplyZoneTitle(const std::string& zone, const std::string& suffix) override {
        zoneTitles.push_back(zone);
        if (game)
            game->ApplyZoneTitle(zone, suffix);
    }
    void StartServerNameLookup(const std::string& zone) override { lookups.push_back(zone); }
    // The title is kept as the tray icon's tooltip, where a test can read it back.
    void ShowLauncherTitle(const std::string& title) override {
        trayIcon.setToolTip(QString::fromStdString(title));
    }
    void ShowLoginWindows() override { login.show(); }
    // Acts on the game window alone, so without one ApplicationMinimised does not change.
    void MinimiseApplication() override {
        if (game)
            game->showMinimized();
    }
    void ShowClearCache() override { ++clearCache; }
    // As the launcher does: the helper starts again in the game directory.
    void RestartHelper() override {
        // A test that must not start a real helper sets this callback.
        if (onRestartHelper)
            onRestartHelper();
        else
            StartHelper(Profile(), Runtime());
    }
    void StartUpdates() override { ++updateStarts; }
    void PortalShown() override { ++portalShown; }
    void StartFlashCheck() override { ++flashChecks; }
    void KeepAboveLoginWindows() override {}
};

} // namespace quorvane::test
