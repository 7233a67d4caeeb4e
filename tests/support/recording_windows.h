#pragma once
// The launcher's windows as the session controller sees them, for tests of one real window:
// the others are plain widgets, and what is asked of them is recorded.
#include "app/helper_deploy.h"
#include "app/session_controller.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "browser/WebBrowserWithUI.h"
#include "game/kvtgamefrmunit.h"

#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::test {

class RecordingWindows : public LauncherWindowsView {
public:
    QWidget login;
    QWidget background;
    std::unique_ptr<TWebBrowserWithUI> loginView;
    Tkvtgamefrm* game = nullptr;
    QSystemTrayIcon trayIcon;
    std::vector<std::string> loginWebs;
    std::vector<std::string> lookups;
    std::vector<std::string> handOffs;
    std::vector<bool> trustedHandOffs;
    std::vector<std::string> zoneTitles;
    int placed = 0;
    int terminated = 0;
    int clearCache = 0;

    bool LoginWindowShowing() const override { return login.isVisible(); }
    bool LoginBrowserExists() const override { return loginView != nullptr; }
    bool GameWindowExists() const override { return game != nullptr; }
    bool GameWindowShowing() const override { return game && game->isVisible(); }
    bool GameBrowserExists() const override { return game && game->gameBrowser(); }
    void SetLoginWindowsVisible(bool visible) override {
        background.setVisible(visible);
        login.setVisible(visible);
    }
    void SetGameWindowVisible(bool visible) override {
        if (game)
            game->setVisible(visible);
    }
    void RestoreApplication() override {}
    void PlaceLoginWindows() override { ++placed; }
    void LoginWeb(const std::string& url) override { loginWebs.push_back(url); }
    void NavigateGame(const std::string& url) override {
        if (game)
            game->NavigateGame(QString::fromStdString(url));
    }
    void Terminate() override { ++terminated; }

    QWidget* LoginWindow() override { return &login; }
    Tkvtgamefrm* GameWindow() override { return game; }
    void HandOffToGame(const std::string& url, bool, bool trusted) override {
        handOffs.push_back(url);
        trustedHandOffs.push_back(trusted);
        if (game)
            game->SetGameUrl(QString::fromStdString(url));
    }
    void ApplyZoneTitle(const std::string& zone, const std::string& suffix) override {
        zoneTitles.push_back(zone);
        if (game)
            game->ApplyZoneTitle(zone, suffix);
    }
    void StartServerNameLookup(const std::string& zone) override { lookups.push_back(zone); }
    void ShowLauncherTitle(const std::string& title) override {
        trayIcon.setToolTip(QString::fromStdString(title));
    }
    void ShowLoginWindows() override { login.show(); }
    void MinimiseApplication() override {
        if (game)
            game->showMinimized();
    }
    void ShowClearCache() override { ++clearCache; }
    // As the launcher does: the helper starts again in the game directory.
    void RestartHelper() override { StartHelper(Profile(), Runtime()); }
};

} // namespace quorvane::test
