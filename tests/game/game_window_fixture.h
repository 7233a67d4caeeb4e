#pragma once
// The game window under test: the real window with its real browser on pages of a local web
// site (any page nobody set is a plain one), the launcher's other windows as plain widgets that record what
// is asked of them.
#include "app/app_message_filter.h"
#include "app/helper_deploy.h"
#include "app/operator_config.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "browser/browser_view.h"
#include "game/game_geometry.h"
#include "game/game_window.h"
#include "support/local_http_server.h"
#include "support/page_driver.h"
#include "support/recording_session.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace quorvane::test {

// One game window per test, with fresh run-time values, profile and state file, wired to the
// launcher's session core over recording windows.
class GameWindowTest : public testing::Test {
protected:
    TempDir dir;
    LocalHttpServer site;
    RecordingSession windows;
    std::unique_ptr<GameWindow> game;

    void SetUp() override {
        site.Otherwise(HttpReply::Page("<html><body>page</body></html>"));
        BuildProfile p = MakeProfile(site.Host(), site.Host());
        p.AgentTitleName = "52ria";
        DeriveNames(p);
        p.UpdateLogPath = dir.file("log.txt");
        p.UpdateParamPath = dir.file("param.ini");
        StartUpProfile() = p;
        StartUpRuntime() = RuntimeValues{};
        StartUpRuntime().GameDir = dir.path();
        game = std::make_unique<GameWindow>();
        windows.game = game.get();
        windows.Attach(game.get());
        windows.Watch(game.get());
    }
    void TearDown() override {
        windows.game = nullptr;
        game.reset();
    }

    const GameSession& Session() const { return windows.State(); }
    void ShowHide() { windows.ShowHide(); }

    std::string LogText() const { return ReadFile(dir.file("log.txt")); }
    QString Title() const { return game->findChild<QLabel*>("stlbr_title")->text(); }

    // Shows the game window on `path` (the hand-off's first showing) and waits for the page.
    void ShowGame(const std::string& path) {
        windows.Handle(LoginRequest{requests::HandOff{"", site.Url(path), false, true}});
        bool loaded = false;
        QObject::connect(game->gameBrowser(), &BrowserView::DocumentComplete, game.get(),
                         [&loaded] { loaded = true; });
        game->show();
        ASSERT_TRUE(WaitUntil([&] { return loaded; })) << path;
        QObject::disconnect(game->gameBrowser(), &BrowserView::DocumentComplete, game.get(), nullptr);
    }
};

// The game window with the launcher's application-wide message filter in place.
class FilteredGameWindowFixture : public GameWindowTest {
protected:
    AppMessageFilter filter;
    void SetUp() override {
        GameWindowTest::SetUp();
        windows.Attach(filter);
        filter.SetGameWindow(game.get());
        qApp->installEventFilter(&filter);
    }
    void TearDown() override {
        qApp->removeEventFilter(&filter);
        GameWindowTest::TearDown();
    }
};

} // namespace quorvane::test
