// The demo pages in the real browser engine: the road from the portal through the game-boot
// page into the game and back, and the Flash check, as the launcher's windows see them.
#include "base/build_profile.h"
#include "browser/browser_view.h"
#include "browser/flash_player.h"
#include "demo/demo_process.h"
#include "game/game_navigation.h"
#include "support/gui_test_main.h"
#include "support/page_driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The player's scheme is known to the engine before the application object exists.
const quorvane::test::BeforeApplication kFlashScheme{
    [](const QString&) { quorvane::RegisterFlashPlayerScheme(); }};

using quorvane::BrowserFrame;
using quorvane::BrowserView;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
    return quorvane::test::WaitUntil(condition, timeoutMs);
}

class DemoPagesTest : public testing::Test {
protected:
    // `withFlash`: the browser has the bundled Flash player for the demo server's pages.
    void Start(std::vector<std::string> args, bool withFlash = false) {
        demo = std::make_unique<quorvane::test::DemoProcess>(std::move(args));
        ASSERT_GT(demo->port(), 0);
        origin = QString("http://127.0.0.1:%1").arg(demo->port());
        if (withFlash) {
            flashProfile = std::make_unique<QWebEngineProfile>();
            quorvane::FlashPlayerSettings flash;
            flash.allowedHosts = {QString("127.0.0.1:%1").arg(demo->port())};
            ASSERT_TRUE(quorvane::EnableFlashPlayer(flashProfile.get(), flash));
        }
        browser = std::make_unique<BrowserView>(nullptr, flashProfile.get());
        browser->resize(672, 384);
        browser->show();
        QObject::connect(browser.get(), &BrowserView::BeforeNavigate,
                         [this](const BrowserFrame& frame, const QString& url, bool& cancel) {
                             navigations << url;
                             topLevel << frame.IsTopLevel();
                             cancel = cancelWhen && cancelWhen(url);
                         });
        QObject::connect(browser.get(), &BrowserView::DocumentComplete,
                         [this](const BrowserFrame&, const QString& url) { completed << url; });
        QObject::connect(browser.get(), &BrowserView::NewWindow, [this](const QString& url, bool& cancel) {
            newWindows << url;
            cancel = true;
        });
    }
    void TearDown() override {
        browser.reset();
        flashProfile.reset();
        demo.reset();
    }
    QString Eval(const QString& script) { return quorvane::test::EvalText(browser.get(), script); }
    void Open(const QString& url) {
        browser->Navigate(url);
        ASSERT_TRUE(WaitUntil([&] { return completed.contains(url); })) << url.toStdString();
    }
    void Click(const QString& selector) {
        ASSERT_TRUE(quorvane::test::ClickElement(browser.get(), selector)) << selector.toStdString();
    }
    int IndexOf(const QRegularExpression& pattern) const {
        for (int i = 0; i < navigations.size(); ++i)
            if (pattern.match(navigations[i]).hasMatch())
                return i;
        return -1;
    }

    std::unique_ptr<quorvane::test::DemoProcess> demo;
    std::unique_ptr<QWebEngineProfile> flashProfile;
    std::unique_ptr<BrowserView> browser;
    QString origin;
    QStringList navigations, completed, newWindows;
    QList<bool> topLevel;
    std::function<bool(const QString&)> cancelWhen;
};

TEST_F(DemoPagesTest, PortalLoginLeadsToGameBootAndTheGameCommandsAndWayHome) {
    Start({});
    cancelWhen = [](const QString& url) {
        return url.contains("fennic_gameboot.php?") || url.contains("/goto/");
    };
    Open(origin + "/micro");
    // A portal-internal step stays under the portal address.
    Click("#nav-news");
    ASSERT_TRUE(WaitUntil([&] { return completed.contains(origin + "/micro?tab=news"); }));

    ASSERT_EQ(Eval("document.getElementById('account').value='player01';"
                   "document.getElementById('password').value='secret';"
                   "document.getElementById('zoneid').value='2'; '1'"),
              "1");
    Click("#enter");
    const QRegularExpression boot("^" + QRegularExpression::escape(origin) +
                                  "/fennic_gameboot\\.php\\?zoneid=2&sign=[0-9a-f]{8}&uid=player01&t=\\d+$");
    ASSERT_TRUE(WaitUntil([&] { return IndexOf(boot) >= 0; })) << navigations.join("\n").toStdString();
    EXPECT_TRUE(topLevel[IndexOf(boot)]);
    EXPECT_FALSE(navigations.join(" ").contains("secret"));
    const QString bootUrl = navigations[IndexOf(boot)];

    // The game window's side: the game-boot page goes on to the game page, which asks for a
    // window size through a client-command window.
    cancelWhen = [](const QString& url) { return url.contains("/goto/"); };
    browser->Navigate(bootUrl);
    const QString command =
        origin + "/game/client_command.html?screen=1024*768&server=2&playername=player01&restart=0";
    ASSERT_TRUE(WaitUntil([&] { return newWindows.contains(command); }))
        << newWindows.join("\n").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return browser->url().path() == "/game/zor_game.html"; }));

    // The way home is whatever the served page asks for: the game window's own rule, with
    // this server as the portal, must take it for a return to the portal (and nothing before it).
    const QString portalHost = QString("127.0.0.1:%1").arg(demo->port());
    const auto profile = quorvane::MakeProfile(portalHost.toStdString(), portalHost.toStdString());
    auto decide = [&](const QString& url) {
        return quorvane::DecideGameNavigation(url.toStdString(), profile);
    };
    for (const QString& url : navigations)
        EXPECT_NE(decide(url).kind, quorvane::GameNavigation::PortalReturn) << url.toStdString();
    const qsizetype before = navigations.size();
    Click("#portal");
    ASSERT_TRUE(WaitUntil([&] { return navigations.size() > before; }))
        << navigations.join("\n").toStdString();
    const QString home = navigations[before];
    const auto decision = decide(home);
    EXPECT_EQ(decision.kind, quorvane::GameNavigation::PortalReturn) << home.toStdString();
    EXPECT_TRUE(decision.cancel);
    EXPECT_TRUE(topLevel[before]);
}

TEST_F(DemoPagesTest, FlashCheckStaysOnItsOwnAddressesUnlessThePlayerIsOld) {
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old player" : "current player");
        navigations.clear();
        completed.clear();
        Start(old ? std::vector<std::string>{"--old-flash"} : std::vector<std::string>{});
        cancelWhen = [](const QString& url) { return !url.contains("checkflashver.php"); };
        Open(origin + "/checkflashver/zor_checkflashver.php?agent=x");
        if (!old) {
            ASSERT_TRUE(WaitUntil([&] {
                return completed.contains(origin + "/checkflashver/zor_checkflashver.php?agent=x&step=done");
            }));
            for (const QString& url : navigations)
                EXPECT_TRUE(url.contains("checkflashver.php")) << url.toStdString();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !navigations.last().contains("checkflashver.php"); }));
            const QUrl download(navigations.last());
            EXPECT_EQ(download.path(), "/flash/download.html");
            EXPECT_TRUE(
                download.toString(QUrl::FullyEncoded).contains("fls_v=11.2&fls_rv=WIN%2011,2,202,228"))
                << download.toString(QUrl::FullyEncoded).toStdString();
        }
        browser.reset();
        demo.reset();
    }
}

TEST_F(DemoPagesTest, WithTheBundledPlayerTheGameIsTheMovieAndTheFlashCheckPasses) {
    Start({}, true);
    Open(origin + "/game/zor_game.html?zoneid=7&uid=hero");
    // The movie reports its flashvars to the page.
    ASSERT_TRUE(WaitUntil(
        [&] { return Eval("document.getElementById('who').textContent").endsWith("Flash"); }, 60000));
    EXPECT_EQ(Eval("document.getElementById('who').textContent"), "7区 · hero · Flash");
    // Its commands arrive as new windows, like those of the page's own script.
    Eval("document.getElementById('movie').sendScreen('1280*800')");
    const QString command =
        origin + "/game/client_command.html?screen=1280*800&server=7&playername=hero&restart=0";
    ASSERT_TRUE(WaitUntil([&] { return newWindows.contains(command); }))
        << newWindows.join("\n").toStdString();

    cancelWhen = [](const QString& url) { return !url.contains("checkflashver.php"); };
    Open(origin + "/checkflashver/zor_checkflashver.php?agent=x");
    ASSERT_TRUE(WaitUntil([&] {
        return completed.contains(origin + "/checkflashver/zor_checkflashver.php?agent=x&step=done");
    }));
    EXPECT_TRUE(Eval("document.getElementById('state').textContent").contains("32.0 r0"));
}

} // namespace
