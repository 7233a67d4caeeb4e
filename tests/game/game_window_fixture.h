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
    TempDir dir_;
    LocalHttpServer site_;
    RecordingSession windows_;
    std::unique_ptr<GameWindow> game_;

    void SetUp() override {
        site_.Otherwise(HttpReply::Page("<html><body>page</body></html>"));
        BuildProfile p = MakeProfile(site_.Host(), site_.Host());
        p.agentTitleName = "52ria";
        DeriveNames(p);
        p.updateLogPath = dir_.File("log.txt");
        p.updateParamPath = dir_.File("param.ini");
        StartUpProfile() = p;
        StartUpRuntime() = RuntimeValues{};
        StartUpRuntime().gameDir = dir_.Path();
        game_ = std::make_unique<GameWindow>();
        windows_.game = game_.get();
        windows_.Attach(game_.get());
        windows_.Watch(game_.get());
    }
    void TearDown() override {
        windows_.game = nullptr;
        game_.reset();
    }

    const GameSession& Session() const { return windows_.State(); }
    void ShowHide() { windows_.ShowHide(); }

    std::string LogText() const { return ReadFile(dir_.File("log.txt")); }
    QString Title() const { return game_->findChild<QLabel*>("stlbr_title")->text(); }

    // Shows the game window on `path` (the hand-off's first showing) and waits for the page.
    void ShowGame(const std::string& path) {
        windows_.Handle(LoginRequest{requests::HandOff{"", site_.Url(path), false, true}});
        bool loaded = false;
        QObject::connect(game_->GameBrowser(), &BrowserView::DocumentComplete, game_.get(),
                         [&loaded] { loaded = true; });
        game_->show();
        ASSERT_TRUE(WaitUntil([&] { return loaded; })) << path;
        QObject::disconnect(game_->GameBrowser(), &BrowserView::DocumentComplete, game_.get(), nullptr);
    }
};

// The game window with the launcher's application-wide message filter in place.
class FilteredGameWindowFixture : public GameWindowTest {
protected:
    AppMessageFilter filter_;
    void SetUp() override {
        GameWindowTest::SetUp();
        windows_.Attach(filter_);
        filter_.SetGameWindow(game_.get());
        qApp->installEventFilter(&filter_);
    }
    void TearDown() override {
        qApp->removeEventFilter(&filter_);
        GameWindowTest::TearDown();
    }
};

} // namespace quorvane::test
