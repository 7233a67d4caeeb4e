#pragma once
// The game window under test: the real window with its real browser on pages of a local web
// site, the launcher's other windows as plain widgets that record what is asked of them.
#include "app/app_message_filter.h"
#include "app/helper_deploy.h"
#include "app/operator_config.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "browser/browser_view.h"
#include "game/game_geometry.h"
#include "game/game_window.h"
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
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvane::test {

class Site {
public:
    Site() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = pages_.find(req.path);
            res.set_content(it == pages_.end() ? "<html><body>page</body></html>" : it->second,
                            "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Site() {
        server_.stop();
        thread_.join();
    }
    void Page(const std::string& path, const std::string& html) {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = html;
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& pathAndQuery) const { return "http://" + Host() + pathAndQuery; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::string> pages_;
};

// One game window per test, with fresh run-time values, profile and state file, wired to the
// launcher's session core over recording windows.
class GameWindowTest : public testing::Test {
protected:
    TempDir dir_;
    Site site_;
    RecordingSession windows_;
    std::unique_ptr<GameWindow> game_;

    void SetUp() override {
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
