// What a game hand-off from the login window grants, with the real login and game windows, the
// launcher's Flash wiring and the bundled player: a hand-off from the portal's page to an operator
// host gives the game page the player's socket proxy; one from a frame of another site opens the
// game but gives that site nothing.
#include "app/flash_wiring.h"
#include "browser/flash_player.h"
#include "game/game_window_fixture.h"
#include "login/login_window.h"
#include "skin/background_window.h"
#include "support/free_port.h"

#include <QTcpServer>
#include <unistd.h>

namespace quorvane::test {
namespace {

// The player's loader runs the socket proxies from the player's scheme before the player (which
// refuses them to documents of other hosts); a page without a movie asks for them itself.
constexpr char kPlayerProxies[] = "<script src='quorvane-flash://player/socket-proxies.js'></script>";

// The game-boot page reports what the player's configuration tells it.
const std::string kGameBootPage =
    std::string("<html><body>") + kPlayerProxies +
    "<script>window.proxy = window.RufflePlayer && RufflePlayer.config ?"
    " JSON.stringify(RufflePlayer.config.socketProxy || null) : 'no player';</script></body></html>";

class HandOffTrustTest : public GameWindowTest {
protected:
    RecordingSession& handOffWindows_ = windows_;
    const std::string secret_ = NewSocketSecret();
    std::unique_ptr<FlashWiring> wiring_;
    std::unique_ptr<BackgroundWindow> background_;
    std::unique_ptr<LoginWindow> login_;
    // Stands for the resource helper: a listener on the client port held by "the started helper",
    // which is this test's own process.
    QTcpServer helperPort_;
    // The same local server under another name is another site.
    std::string OtherSite() const { return "localhost:" + site_.Host().substr(site_.Host().find(':') + 1); }

    // The login window on the portal `portalPage`, with the operator's content server at
    // `contentHost`; the player is installed for the portal only.
    void OpenPortal(const std::string& portalPage, const std::string& contentHost) {
        StartUpProfile().contentServerHost = contentHost;
        StartUpProfile().portalUrl = StartUpProfile().loginPortalUrl = site_.Url("/micro");
        site_.Page("/micro", portalPage);
        site_.Page("/fennic_gameboot.php", kGameBootPage);
        wiring_ = std::make_unique<FlashWiring>(secret_, FlashPlayerDefaultDir());
        wiring_->AddPageAddress(Profile().portalUrl);
        ASSERT_TRUE(helperPort_.listen(QHostAddress::LocalHost));
        wiring_->SetHelperPorts(helperPort_.serverPort(), FreePort());
        wiring_->HelperStarted(::getpid());
        ASSERT_TRUE(wiring_->ConfirmHelperPort(true)) << LogText();
        ASSERT_TRUE(wiring_->Enable(BrowserView::ApplicationProfile()));
        // The launcher's hand-off (LauncherSession::OpenGame) over the test's game window.
        handOffWindows_.onHandOff = [this](const effects::OpenGame& open) {
            if (open.trusted)
                wiring_->EnrolHandOff(open.url, BrowserView::ApplicationProfile());
            game_->show();
        };
        background_ = std::make_unique<BackgroundWindow>();
        login_ = std::make_unique<LoginWindow>(background_.get(), [] { return 2; });
        windows_.Attach(login_.get());
        login_->show();
    }
    void TearDown() override {
        login_.reset();
        background_.reset();
        GameWindowTest::TearDown();
    }

    // What the game page read once it has run.
    std::string GamePageProxy() {
        QString proxy;
        EXPECT_TRUE(WaitUntil([&] {
            const QVariant v = Eval(game_->GameBrowser(), "window.proxy === undefined ? '' : window.proxy");
            proxy = v.toString();
            return !proxy.isEmpty();
        }));
        return proxy.toStdString();
    }
};

TEST_F(HandOffTrustTest, ThePortalsPageHandsOffToAnOperatorHostWithTheSocketProxy) {
    OpenPortal("<script>location.href='http://" + OtherSite() + "/fennic_gameboot.php?zoneid=3&a=b'</script>",
               OtherSite());
    ASSERT_TRUE(WaitUntil([&] { return !handOffWindows_.handOffs.empty(); })) << LogText();
    EXPECT_EQ(handOffWindows_.trustedHandOffs, std::vector<bool>{true});
    EXPECT_TRUE(wiring_->Hosts().contains(QString::fromStdString(OtherSite())));
    const std::string proxy = GamePageProxy();
    EXPECT_NE(proxy.find("/ws/" + secret_), std::string::npos) << proxy;
    const std::vector<std::string> origins = wiring_->HelperAccess().origins;
    EXPECT_NE(std::find(origins.begin(), origins.end(), "http://" + OtherSite()), origins.end());
}

TEST_F(HandOffTrustTest, AForeignFramesHandOffOpensTheGameButGrantsNothing) {
    site_.Page("/ad.html", "<script>location.href='/fennic_gameboot.php?zoneid=9&a=b'</script>");
    OpenPortal("<html><body>portal<iframe src='http://" + OtherSite() + "/ad.html'></iframe></body></html>",
               "content.invalid");
    ASSERT_TRUE(WaitUntil([&] { return !handOffWindows_.handOffs.empty(); })) << LogText();
    EXPECT_EQ(handOffWindows_.handOffs[0],
              "http://" + OtherSite() + "/fennic_gameboot.php?zoneid=9&a=b&exeparam_showlogin=5&g_ad_pm_id=");
    EXPECT_EQ(handOffWindows_.trustedHandOffs, std::vector<bool>{false});
    EXPECT_TRUE(game_->isVisible()) << "the game opens all the same";
    EXPECT_EQ(GamePageProxy(), "no player");
    EXPECT_EQ(wiring_->Hosts().join(' ').toStdString(), site_.Host());
    for (const std::string& origin : wiring_->HelperAccess().origins)
        EXPECT_EQ(origin.find("localhost"), std::string::npos) << origin;
    EXPECT_NE(LogText().find("game hand-off not trusted (http://" + OtherSite() + "/fennic_gameboot.php"),
              std::string::npos)
        << LogText();
}

// The pages learn the helper's address and this run's secret only from a listener that is the
// helper the launcher started: another program (or user) that took the port first gets nothing.
TEST_F(HandOffTrustTest, APortHeldByAnotherProcessThanTheStartedHelperGivesNoProxy) {
    OpenPortal("<script>location.href='http://" + OtherSite() + "/fennic_gameboot.php?zoneid=3&a=b'</script>",
               OtherSite());
    // A helper that never bound the port: its pid is another process's than the listener's.
    wiring_->HelperStarted(::getppid());
    EXPECT_FALSE(wiring_->ConfirmHelperPort(true));
    ASSERT_TRUE(wiring_->Enable(BrowserView::ApplicationProfile()));
    ASSERT_TRUE(WaitUntil([&] { return !handOffWindows_.handOffs.empty(); })) << LogText();
    EXPECT_EQ(GamePageProxy(), "[]") << "the player runs, without the proxy";
    EXPECT_NE(LogText().find("is held by another process than the started helper"), std::string::npos)
        << LogText();
}

// The Flash check's page, on a profile of its own, looks for the player the portal's pages get;
// it plays no movie, so it is given no way to the helper, whatever the wiring holds.
TEST_F(HandOffTrustTest, TheFlashChecksOwnProfileFindsThePlayerButNoHelper) {
    OpenPortal("<html><body>portal</body></html>", "content.invalid");
    site_.Page(
        "/checkflashver.php",
        std::string("<html><body>") + kPlayerProxies +
            "<script>var p = navigator.plugins['Shockwave Flash'];"
            "window.found = (p ? p.description : 'no plug-in') + '|' + (window.RufflePlayer && "
            "RufflePlayer.config ? JSON.stringify(RufflePlayer.config.socketProxy || null) : 'no player');"
            "</script></body></html>");
    std::unique_ptr<BrowserView> check(BrowserView::OnOwnProfile());
    ASSERT_NE(check->page()->profile(), BrowserView::ApplicationProfile());
    ASSERT_TRUE(wiring_->EnableWithoutHelper(check->page()->profile()));
    check->Navigate(QString::fromStdString(site_.Url("/checkflashver.php")));
    QString found;
    ASSERT_TRUE(WaitUntil([&] {
        found = Eval(check.get(), "window.found === undefined ? '' : window.found").toString();
        return !found.isEmpty();
    })) << LogText();
    EXPECT_EQ(found.toStdString(), "Shockwave Flash 32.0 r0|[]");
    EXPECT_TRUE(wiring_->ProxyInstalled()) << "the portal's pages keep their way to the helper";
}

} // namespace
} // namespace quorvane::test
