// The demo pages in the real browser engine: the road from the portal through the game-boot
// page into the game and back, and the Flash check, as the launcher's windows see them.
#include "base/build_profile.h"
#include "browser/browser_view.h"
#include "browser/flash_player.h"
#include "demo/demo_process.h"
#include "game/game_navigation.h"
#include "support/fresh_home.h"
#include "support/page_driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <memory>

namespace {

using quorvane::BrowserFrame;
using quorvane::BrowserView;

// The 15 second default covers ordinary page loads; the Flash movie test passes 60000 because
// starting the player takes longer.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
    return quorvane::test::WaitUntil(condition, timeoutMs);
}

class DemoPagesTest : public testing::Test {
protected:
    // `withFlash`: the browser has the bundled Flash player for the demo server's pages.
    void Start(std::vector<std::string> args, bool withFlash = false) {
        demo_ = std::make_unique<quorvane::test::DemoProcess>(std::move(args));
        ASSERT_GT(demo_->Port(), 0);
        origin_ = QString("http://127.0.0.1:%1").arg(demo_->Port());
        if (withFlash) {
            flashProfile_ = std::make_unique<QWebEngineProfile>();
            quorvane::FlashPlayerSettings flash;
            flash.allowedHosts = {QString("127.0.0.1:%1").arg(demo_->Port())};
            ASSERT_TRUE(quorvane::EnableFlashPlayer(flashProfile_.get(), flash));
        }
        browser_ = std::make_unique<BrowserView>(nullptr, flashProfile_.get());
        browser_->resize(672, 384);
        browser_->show();
        QObject::connect(browser_.get(), &BrowserView::BeforeNavigate,
                         [this](const BrowserFrame& frame, const QString& url, bool& cancel) {
                             navigations_ << url;
                             topLevel_ << frame.IsTopLevel();
                             cancel = cancelWhen_ && cancelWhen_(url);
                         });
        QObject::connect(browser_.get(), &BrowserView::DocumentComplete,
                         [this](const BrowserFrame&, const QString& url) { completed_ << url; });
        QObject::connect(browser_.get(), &BrowserView::NewWindow, [this](const QString& url, bool& cancel) {
            newWindows_ << url;
            cancel = true;
        });
    }
    void TearDown() override {
        browser_.reset();
        flashProfile_.reset();
        demo_.reset();
    }
    QString Eval(const QString& script) { return quorvane::test::EvalText(browser_.get(), script); }
    void Open(const QString& url) {
        browser_->Navigate(url);
        ASSERT_TRUE(WaitUntil([&] { return completed_.contains(url); })) << url.toStdString();
    }
    void Click(const QString& selector) {
        ASSERT_TRUE(quorvane::test::ClickElement(browser_.get(), selector)) << selector.toStdString();
    }
    int IndexOf(const QRegularExpression& pattern) const {
        for (int i = 0; i < navigations_.size(); ++i)
            if (pattern.match(navigations_[i]).hasMatch())
                return i;
        return -1;
    }

    std::unique_ptr<quorvane::test::DemoProcess> demo_;
    std::unique_ptr<QWebEngineProfile> flashProfile_;
    std::unique_ptr<BrowserView> browser_;
    QString origin_;
    QStringList navigations_, completed_, newWindows_;
    QList<bool> topLevel_;
    std::function<bool(const QString&)> cancelWhen_;
};

TEST_F(DemoPagesTest, PortalLoginLeadsToGameBootAndTheGameCommandsAndWayHome) {
    Start({});
    cancelWhen_ = [](const QString& url) {
        return url.contains("fennic_gameboot.php?") || url.contains("/goto/");
    };
    Open(origin_ + "/micro");
    // A portal-internal step stays under the portal address.
    Click("#nav-news");
    ASSERT_TRUE(WaitUntil([&] { return completed_.contains(origin_ + "/micro?tab=news"); }));

    ASSERT_EQ(Eval("document.getElementById('account').value='player01';"
                   "document.getElementById('password').value='secret';"
                   "document.getElementById('zoneid').value='2'; '1'"),
              "1");
    Click("#enter");
    const QRegularExpression boot("^" + QRegularExpression::escape(origin_) +
                                  "/fennic_gameboot\\.php\\?zoneid=2&sign=[0-9a-f]{8}&uid=player01&t=\\d+$");
    ASSERT_TRUE(WaitUntil([&] { return IndexOf(boot) >= 0; })) << navigations_.join("\n").toStdString();
    EXPECT_TRUE(topLevel_[IndexOf(boot)]);
    EXPECT_FALSE(navigations_.join(" ").contains("secret"));
    const QString bootUrl = navigations_[IndexOf(boot)];

    // The game window's side: the game-boot page goes on to the game page, which asks for a
    // window size through a client-command window.
    cancelWhen_ = [](const QString& url) { return url.contains("/goto/"); };
    browser_->Navigate(bootUrl);
    const QString command =
        origin_ + "/game/client_command.html?screen=1024*768&server=2&playername=player01&restart=0";
    ASSERT_TRUE(WaitUntil([&] { return newWindows_.contains(command); }))
        << newWindows_.join("\n").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return browser_->url().path() == "/game/zor_game.html"; }));

    // The way home is whatever the served page asks for: the game window's own rule, with
    // this server as the portal, must take it for a return to the portal (and nothing before it).
    const QString portalHost = QString("127.0.0.1:%1").arg(demo_->Port());
    const auto profile = quorvane::MakeProfile(portalHost.toStdString(), portalHost.toStdString());
    auto decide = [&](const QString& url) {
        return quorvane::DecideGameNavigation(url.toStdString(), profile);
    };
    for (const QString& url : navigations_)
        EXPECT_NE(decide(url).kind, quorvane::GameNavigation::kPortalReturn) << url.toStdString();
    const qsizetype before = navigations_.size();
    Click("#portal");
    ASSERT_TRUE(WaitUntil([&] { return navigations_.size() > before; }))
        << navigations_.join("\n").toStdString();
    const QString home = navigations_[before];
    const auto decision = decide(home);
    EXPECT_EQ(decision.kind, quorvane::GameNavigation::kPortalReturn) << home.toStdString();
    EXPECT_TRUE(decision.cancel);
    EXPECT_TRUE(topLevel_[before]);
}

TEST_F(DemoPagesTest, FlashCheckStaysOnItsOwnAddressesUnlessThePlayerIsOld) {
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old player" : "current player");
        navigations_.clear();
        completed_.clear();
        Start(old ? std::vector<std::string>{"--old-flash"} : std::vector<std::string>{});
        cancelWhen_ = [](const QString& url) { return !url.contains("checkflashver.php"); };
        Open(origin_ + "/checkflashver/zor_checkflashver.php?agent=x");
        if (!old) {
            ASSERT_TRUE(WaitUntil([&] {
                return completed_.contains(origin_ +
                                           "/checkflashver/zor_checkflashver.php?agent=x&step=done");
            }));
            for (const QString& url : navigations_)
                EXPECT_TRUE(url.contains("checkflashver.php")) << url.toStdString();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !navigations_.last().contains("checkflashver.php"); }));
            const QUrl download(navigations_.last());
            EXPECT_EQ(download.path(), "/flash/download.html");
            EXPECT_TRUE(
                download.toString(QUrl::FullyEncoded).contains("fls_v=11.2&fls_rv=WIN%2011,2,202,228"))
                << download.toString(QUrl::FullyEncoded).toStdString();
        }
        browser_.reset();
        demo_.reset();
    }
}

TEST_F(DemoPagesTest, WithTheBundledPlayerTheGameIsTheMovieAndTheFlashCheckPasses) {
    Start({}, true);
    Open(origin_ + "/game/zor_game.html?zoneid=7&uid=hero");
    // The movie reports its flashvars to the page.
    ASSERT_TRUE(WaitUntil(
        [&] { return Eval("document.getElementById('who').textContent").endsWith("Flash"); }, 60000));
    EXPECT_EQ(Eval("document.getElementById('who').textContent"), "7区 · hero · Flash");
    // Its commands arrive as new windows, like those of the page's own script.
    Eval("document.getElementById('movie').sendScreen('1280*800')");
    const QString command =
        origin_ + "/game/client_command.html?screen=1280*800&server=7&playername=hero&restart=0";
    ASSERT_TRUE(WaitUntil([&] { return newWindows_.contains(command); }))
        << newWindows_.join("\n").toStdString();

    cancelWhen_ = [](const QString& url) { return !url.contains("checkflashver.php"); };
    Open(origin_ + "/checkflashver/zor_checkflashver.php?agent=x");
    ASSERT_TRUE(WaitUntil([&] {
        return completed_.contains(origin_ + "/checkflashver/zor_checkflashver.php?agent=x&step=done");
    }));
    EXPECT_TRUE(Eval("document.getElementById('state').textContent").contains("32.0 r0"));
}

} // namespace

// The order matters: the fresh home is in place before Qt starts, and Qt WebEngine wants custom
// URL schemes registered before the application object exists. As home is declared before app, the
// folder is removed only after app is gone.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display and no browser engine.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir home;
    quorvane::test::UseFreshHome(home.path());
    quorvane::RegisterFlashPlayerScheme();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
