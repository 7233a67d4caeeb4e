// The login window with the real browser engine against local pages.
#include "app/launch_preparation.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "browser/renderer_processes.h"
#include "login/answer_server.h"
#include "login/login_window.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "skin/background_window.h"
#include "skin/png_button.h"
#include "support/fresh_home.h"
#include "support/page_driver.h"
#include "support/qt_wait.h"
#include "support/recording_session.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quorvane {
namespace {

// A condition that is never true turns this into a plain pause, which several tests use to give
// unwanted events time to happen.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    return test::WaitUntil(done, timeoutMs);
}

// A process that has ended may stay a zombie until the engine's zygote, its parent, reaps it.
bool ProcessRuns(qint64 pid) {
    const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself hold spaces or a closing one, so the
    // search runs from the end. The state letter is two places further: in "12 (a) b) S 1" that is
    // S. An empty text finds no parenthesis and counts as not running.
    const size_t nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && stat.size() > nameEnd + 2 && stat[nameEnd + 2] != 'Z';
}

std::string LogText() {
    return test::ReadFile(Profile().updateLogPath);
}

// What the launcher prepares before it makes the login window: the program's folder, `gameRoot`
// as the only drive (the machine's own may be writable, as for root, and would keep one run's
// game directory and its configuration for the next), and an update movie as the only payload.
LaunchInputs TestLaunchInputs(const std::string& gameRoot) {
    LaunchInputs in;
    in.programDir = ProgramDirectory();
    in.gameRoots = {DriveInfo{gameRoot, std::uint64_t{1} << 40}};
    in.payload = [](const char* name) -> std::optional<std::string_view> {
        if (std::string(name) == "resupdater")
            return std::string_view("asset package");
        return std::nullopt;
    };
    return in;
}

struct LoginWindowFixture : ::testing::Test {
    test::TempDir gameRoot;
    AnswerServer server;
    int workerState = 2;
    // The rest of the launcher: the session core over recording windows.
    test::RecordingSession windows;
    std::vector<std::string>& handOffs = windows.handOffs;
    std::vector<std::string>& zoneTitles = windows.zoneTitles;
    std::vector<std::string>& lookups = windows.lookups;
    std::unique_ptr<BackgroundWindow> background;
    std::unique_ptr<LoginWindow> login;

    void SetUp() override {
        server.Answer("/micro", "<html><body>portal</body></html>", "text/html");
        server.Answer("/micro/step", "<html><body>step</body></html>", "text/html");
        server.Answer("/boot_top.html",
                      "<script>location.href='/fennic_gameboot.php?zoneid=12&sign=abc'</script>",
                      "text/html");
        server.Answer("/boot_frame.html", "<iframe src='/frame.html'></iframe>", "text/html");
        server.Answer("/frame.html", "<script>location.href='/fennic_gameboot.php?zoneid=5&a=b'</script>",
                      "text/html");
        server.Answer("/iswd.html", "<script>location.href='/fennic_gameboot.php?zoneid=4&iswd=1'</script>",
                      "text/html");
        server.Answer("/fennic_gameboot.php", "<html>game</html>", "text/html");
        server.Answer("/mention.html",
                      "<script>location.href='/micro/news?see=fennic_gameboot.php?zoneid=6&a=b'</script>",
                      "text/html");
        BuildProfile& p = StartUpProfile();
        // The test program's folder holds the real updater, and other runs may leave a helper
        // or a configuration file there: any of them would make the window take the folder for
        // an installed copy and read (or keep) its configuration there across runs.
        p.updaterExeName = "no-updater-beside-the-tests";
        p.operatorConfigName = "no-config-beside-the-tests.ini";
        p.helperExeName = "no-helper-beside-the-tests";
        p.helper4ExeName = "no-helper4-beside-the-tests";
        p.portalUrl = server.Url("/micro");
        p.loginPortalUrl = server.Url("/micro");
        std::filesystem::remove(p.updateLogPath);
        StartUpRuntime() = RuntimeValues{};
    }

    int flashChecks = 0;
    int minimised = 0;

    std::unique_ptr<LoginWindow> MakeLogin() {
        auto made = std::make_unique<LoginWindow>(background.get(), [this] { return workerState; });
        windows.Attach(made.get());
        QObject::connect(made.get(), &LoginWindow::requested, made.get(), [this](const LoginRequest& r) {
            if (std::holds_alternative<requests::FlashCheckWanted>(r))
                ++flashChecks;
            const auto* shared = std::get_if<SharedRequest>(&r);
            if (shared && std::holds_alternative<requests::MinimiseAll>(*shared))
                ++minimised;
        });
        return made;
    }

    void Prepare() {
        LaunchInputs launch = TestLaunchInputs(gameRoot.Path());
        launch.readMacAddress = [] { return std::string("AABBCCDDEEFF"); };
        PrepareLaunch(StartUpProfile(), StartUpRuntime(), launch);
    }

    // Ends when the log has "timer check stop", the line the load watch writes when it shows the
    // page. A test that goes on from here starts with the portal loaded, and its own LoginWeb is a
    // second load.
    void Create() {
        Prepare();
        background = std::make_unique<BackgroundWindow>();
        login = MakeLogin();
        background->show();
        login->show();
        ASSERT_TRUE(WaitFor([&] { return LogText().find("timer check stop") != std::string::npos; }, 20000))
            << LogText();
    }

    void TearDown() override {
        // The login window was made with a plain pointer to the background, so it goes first.
        login.reset();
        background.reset();
    }

    // Counts by prefix, so a query does not matter, but "/micro" also counts "/micro/step".
    int Requests(const std::string& path) {
        int n = 0;
        for (const auto& r : server.Requests())
            n += r.rfind(path, 0) == 0;
        return n;
    }
};

TEST_F(LoginWindowFixture, GameBootFromTheTopPageIsCancelledAndHandedOff) {
    Create();
    login->LoginWeb(server.Url("/boot_top.html"));
    ASSERT_TRUE(WaitFor([&] { return !handOffs.empty(); }, 15000)) << LogText();
    EXPECT_EQ(handOffs[0],
              server.Url("/fennic_gameboot.php?zoneid=12&sign=abc&exeparam_showlogin=5&g_ad_pm_id="));
    EXPECT_EQ(windows.trustedHandOffs, std::vector<bool>{true}) << "the portal's own page, to the portal";
    EXPECT_EQ(windows.State().currentZone, "12");
    EXPECT_TRUE(windows.State().gameRunning);
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(background->isVisible());
    EXPECT_EQ(zoneTitles, std::vector<std::string>{"12"});
    EXPECT_EQ(lookups, std::vector<std::string>{"12"});
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(Requests("/fennic_gameboot.php"), 0) << "the cancelled navigation never reached the server";
    EXPECT_NE(LogText().find("login stop jumpurl:" + server.Url("/fennic_gameboot.php?zoneid=12&sign=abc")),
              std::string::npos);
}

TEST_F(LoginWindowFixture, APortalThatHandsOffBeforeItShowsStillGetsTheFlashCheck) {
    Prepare();
    StartUpProfile().portalUrl = server.Url("/boot_top.html");
    background = std::make_unique<BackgroundWindow>();
    login = MakeLogin();
    background->show();
    login->show();
    ASSERT_TRUE(WaitFor([&] { return !handOffs.empty(); }, 15000)) << LogText();
    EXPECT_EQ(LogText().find("timer check stop"), std::string::npos) << "handed off before the portal showed";
    ASSERT_TRUE(WaitFor([&] { return flashChecks > 0; }, 5000));
    login->LoginWeb(server.Url("/micro"));
    WaitFor([&] { return LogText().find("timer check stop") != std::string::npos; }, 15000);
    EXPECT_EQ(flashChecks, 1) << "one check per run";
}

// The check's page runs in a renderer of its own, which ends with it: its garbage goes with that
// process rather than costing the portal's renderer a collection while the launcher sits idle.
TEST_F(LoginWindowFixture, TheFlashCheckPageHasARendererOfItsOwnThatEndsWithIt) {
    Create();
    ASSERT_TRUE(WaitFor([&] { return login->FlashCheckBrowser() != nullptr; }, 5000));
    BrowserView* check = login->FlashCheckBrowser();
    check->Navigate(QString::fromStdString(server.Url("/micro/step")));
    ASSERT_TRUE(WaitFor([&] { return check->page()->renderProcessPid() > 0; }, 15000));
    const qint64 portalRenderer = login->LoginBrowser()->page()->renderProcessPid();
    const qint64 checkRenderer = check->page()->renderProcessPid();
    ASSERT_GT(portalRenderer, 0);
    EXPECT_NE(checkRenderer, portalRenderer) << "the check's page shares the portal's renderer";

    login->ReleaseFlashCheck();
    EXPECT_TRUE(WaitFor([&] { return !ProcessRuns(checkRenderer); }, 10000))
        << "the check's renderer outlived its page";
    EXPECT_TRUE(ProcessRuns(portalRenderer));
    EXPECT_EQ(login->LoginBrowser()->page()->renderProcessPid(), portalRenderer);
}

TEST_F(LoginWindowFixture, ShowsWithItsBackgroundAndStandsForTheLauncher) {
    Create();
    EXPECT_EQ(login->windowTitle().toStdString(), Profile().launcherTitleFormat);
    EXPECT_TRUE(background->windowFlags() & Qt::WindowDoesNotAcceptFocus)
        << "the background never takes the keys";
    login->hide();
    background->hide();
    login->show(); // as the return from the game does
    EXPECT_TRUE(background->isVisible());
    login->findChild<PngButton*>(QStringLiteral("smgbtnmini"))->click();
    EXPECT_EQ(minimised, 1) << "minimise takes every window of the launcher";
}

// In a Wayland session the compositor places every top-level itself: the background's window
// holds the login view, so the skin composes wherever that one window goes.
TEST_F(LoginWindowFixture, InOneWindowTheBackgroundHoldsTheLoginView) {
    ::setenv("QUORVANE_SKIN_ONE_WINDOW", "1", 1);
    Create();
    ::unsetenv("QUORVANE_SKIN_ONE_WINDOW");
    ASSERT_FALSE(login->isWindow());
    EXPECT_EQ(login->window(), background.get());
    EXPECT_FALSE(background->windowFlags() & Qt::WindowDoesNotAcceptFocus) << "the one window takes the keys";
    EXPECT_EQ(background->windowTitle().toStdString(), Profile().launcherTitleFormat)
        << "the one window stands for the launcher in task bars";
    EXPECT_EQ(login->geometry(), background->rect());
    const QRect browser(login->LoginBrowser()->mapTo(background.get(), QPoint(0, 0)),
                        login->LoginBrowser()->size());
    EXPECT_EQ(browser, QRect(299, 189, 847, 487));

    // The window's own picture: the skin around the portal and the buttons on their places.
    const QImage shot = background->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage& skin = background->Content();
    QRegion controls;
    for (QWidget* child : login->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            controls += child->geometry().adjusted(-2, -2, 2, 2);
    int compared = 0, same = 0;
    for (int y = 10; y < skin.height() - 10; y += 29)
        for (int x = 10; x < skin.width() - 10; x += 41) {
            if (controls.contains(QPoint(x, y)) || qAlpha(skin.pixel(x, y)) != 255)
                continue;
            ++compared;
            same += shot.pixel(x, y) == skin.pixel(x, y);
        }
    EXPECT_GT(compared, 100);
    EXPECT_EQ(same, compared) << "the background paints the skin under the login view";
    const QImage close = QImage(QStringLiteral(":/skin/closeup.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(close.isNull());
    int closeSame = 0, closeOpaque = 0;
    for (int y = 0; y < close.height(); ++y)
        for (int x = 0; x < close.width(); ++x)
            if (qAlpha(close.pixel(x, y)) == 255) {
                ++closeOpaque;
                const QRgb got = shot.pixel(1144 + x, 198 + y);
                closeSame += std::abs(qRed(got) - qRed(close.pixel(x, y))) < 8 &&
                             std::abs(qGreen(got) - qGreen(close.pixel(x, y))) < 8;
            }
    EXPECT_GT(closeSame, closeOpaque * 9 / 10) << "the close button shows on its place in the frame";

    // Moving the window moves the view with it; nothing places it on its own.
    background->move(background->pos() + QPoint(40, 30));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(login->pos(), QPoint(0, 0));

    // Hidden with its window (the hand-off to the game) and back (the return).
    login->hide();
    background->hide();
    login->show();
    EXPECT_TRUE(background->isVisible());
    EXPECT_TRUE(login->isVisible());
}

TEST_F(LoginWindowFixture, GameBootFromAFrameIsHandedOffToo) {
    Create();
    login->LoginWeb(server.Url("/boot_frame.html"));
    ASSERT_TRUE(WaitFor([&] { return !handOffs.empty(); }, 15000)) << LogText();
    EXPECT_EQ(handOffs[0], server.Url("/fennic_gameboot.php?zoneid=5&a=b&exeparam_showlogin=5&g_ad_pm_id="));
    EXPECT_EQ(Requests("/fennic_gameboot.php"), 0);
    // The engine does not say whose page the frame holds: the game opens, trusted with nothing.
    EXPECT_EQ(windows.trustedHandOffs, std::vector<bool>{false});
    EXPECT_NE(LogText().find("game hand-off not trusted (" + server.Url("/fennic_gameboot.php?zoneid=5&a=b") +
                             "): a frame navigated"),
              std::string::npos)
        << LogText();
}

// Another site's page in the login browser (the same server under another name) that jumps to
// the portal's game page: handed off, not trusted.
TEST_F(LoginWindowFixture, GameBootFromAnotherSitesPageIsNotTrusted) {
    Create();
    server.Answer("/to_portal.html",
                  "<script>location.href='" + server.Url("/fennic_gameboot.php?zoneid=8&a=b") + "'</script>",
                  "text/html");
    std::string other = server.Url("/to_portal.html");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    login->LoginWeb(other);
    ASSERT_TRUE(WaitFor([&] { return !handOffs.empty(); }, 15000)) << LogText();
    EXPECT_EQ(handOffs[0], server.Url("/fennic_gameboot.php?zoneid=8&a=b&exeparam_showlogin=5&g_ad_pm_id="));
    EXPECT_EQ(windows.trustedHandOffs, std::vector<bool>{false});
    EXPECT_NE(LogText().find("the navigating page " + other + " is not on a trusted host"), std::string::npos)
        << LogText();
}

// A portal page whose own link (the top strip) and whose frame of another site (below it, the
// same server under the name "localhost") both lead the whole window to `target` on the portal's
// host, as an advertisement's frame may.
struct FramedPortal {
    static constexpr QPoint kOwnLink{300, 30};
    static constexpr QPoint kFrameLink{300, 250};

    static std::string Other(std::string url) { return url.replace(url.find("127.0.0.1"), 9, "localhost"); }

    // Serves the page as `name` and returns its address once it and its frame have loaded.
    static std::string Serve(AnswerServer& server, const std::string& name, const std::string& target) {
        const std::string link =
            "<a target='_top' href='" + target +
            "' style='display:block;position:absolute;left:0;top:0;width:100%;height:100%'>go</a>";
        server.Answer("/" + name + "_ad.html", "<html><body style='margin:0'>" + link + "</body></html>",
                      "text/html");
        server.Answer(
            "/" + name + ".html",
            "<html><body style='margin:0'><div style='position:absolute;left:0;top:0;width:100%;"
            "height:60px'>" +
                link + "</div><iframe src='" + Other(server.Url("/" + name + "_ad.html")) +
                "' onload='window.frameReady=1' style='position:absolute;left:0;top:100px;width:100%;"
                "height:300px;border:0'></iframe></body></html>",
            "text/html");
        return server.Url("/" + name + ".html");
    }

    static bool Loaded(LoginWindow& login) {
        return WaitFor([&] { return test::Eval(login.LoginBrowser(), "window.frameReady === 1").toBool(); },
                       15000);
    }
};

// An advertisement's frame of another site that leads the whole window to the air client's or
// the game's page on the portal's host: what it chose never counts as the portal's own choice.
TEST_F(LoginWindowFixture, AnotherSitesFrameLeadingTheWindowToTheClientOrTheGameGetsNoTrust) {
    Create();
    const std::string air = server.Url("/anything/fennic_airgameboot.php?pid=evil&qid=1&thisdomain=x");
    login->LoginWeb(FramedPortal::Serve(server, "air", air));
    ASSERT_TRUE(FramedPortal::Loaded(*login)) << LogText();
    ASSERT_TRUE(test::ClickUntilSeen(
        login->LoginBrowser(), FramedPortal::kFrameLink,
        [&] { return LogText().find("login before navigate:" + air) != std::string::npos; }, 15000, 2000))
        << LogText();
    EXPECT_EQ(LogText().find("进入air版本客户端"), std::string::npos) << "no client updater started";
    EXPECT_NE(LogText().find("air client not started for " + air), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("neither the launcher nor the top-level page started the navigation"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(windows.terminated, 0);

    const std::string boot = server.Url("/anything/fennic_gameboot.php?zoneid=7&a=b");
    login->LoginWeb(FramedPortal::Serve(server, "boot", boot));
    ASSERT_TRUE(FramedPortal::Loaded(*login)) << LogText();
    ASSERT_TRUE(test::ClickUntilSeen(
        login->LoginBrowser(), FramedPortal::kFrameLink, [&] { return !handOffs.empty(); }, 15000, 2000))
        << LogText();
    // Handed off as a frame's game boot is: the game opens, trusted with nothing.
    EXPECT_EQ(handOffs[0], boot + "&exeparam_showlogin=5&g_ad_pm_id=");
    EXPECT_EQ(windows.trustedHandOffs, std::vector<bool>{false});
    EXPECT_NE(LogText().find("game hand-off not trusted (" + boot +
                             "): neither the launcher nor the top-level page"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(Requests("/anything/"), 0);
}

// The same addresses from the portal's own top-level page keep their trust.
TEST_F(LoginWindowFixture, ThePortalsOwnLinkToTheClientOrTheGameIsTrusted) {
    Create();
    const std::string boot = server.Url("/anything/fennic_gameboot.php?zoneid=7&a=b");
    login->LoginWeb(FramedPortal::Serve(server, "boot", boot));
    ASSERT_TRUE(FramedPortal::Loaded(*login)) << LogText();
    ASSERT_TRUE(test::ClickUntilSeen(
        login->LoginBrowser(), FramedPortal::kOwnLink, [&] { return !handOffs.empty(); }, 15000, 2000))
        << LogText();
    EXPECT_EQ(windows.trustedHandOffs, std::vector<bool>{true}) << LogText();

    // Back on the portal, as after the game.
    login->show();
    const std::string air = server.Url("/anything/fennic_airgameboot.php?pid=evil&qid=1&thisdomain=x");
    login->LoginWeb(FramedPortal::Serve(server, "air", air));
    ASSERT_TRUE(FramedPortal::Loaded(*login)) << LogText();
    ASSERT_TRUE(test::ClickUntilSeen(
        login->LoginBrowser(), FramedPortal::kOwnLink,
        [&] { return LogText().find("进入air版本客户端(" + air + "):evil:1:x") != std::string::npos; }, 15000,
        2000))
        << LogText();
    EXPECT_EQ(LogText().find("air client not started"), std::string::npos) << LogText();
    EXPECT_EQ(Requests("/anything/"), 0);
}

TEST_F(LoginWindowFixture, AnAddressThatOnlyMentionsTheGameBootPageIsNoHandOff) {
    Create();
    login->LoginWeb(server.Url("/mention.html"));
    // The navigation goes on as a step inside the portal.
    const std::string step =
        "login get account:" + server.Url("/micro/news?see=fennic_gameboot.php?zoneid=6&a=b");
    ASSERT_TRUE(WaitFor([&] { return LogText().find(step) != std::string::npos; }, 15000)) << LogText();
    EXPECT_TRUE(handOffs.empty());
    EXPECT_EQ(LogText().find("login stop jumpurl"), std::string::npos);
    EXPECT_TRUE(login->isVisible());
}

TEST_F(LoginWindowFixture, WdSuffixStaysInTheLoginWindowForTheAirClient) {
    StartUpProfile().clientMode = 6;
    Create();
    login->LoginWeb(server.Url("/iswd.html"));
    ASSERT_TRUE(WaitFor([&] { return Requests("/fennic_gameboot.php") > 0; }, 15000)) << LogText();
    EXPECT_TRUE(handOffs.empty());
    EXPECT_EQ(windows.State().currentZone, "4");
    EXPECT_EQ(zoneTitles, std::vector<std::string>{"4"});
    EXPECT_EQ(lookups, std::vector<std::string>{"4"});
    EXPECT_FALSE(windows.State().gameRunning);
    StartUpProfile().clientMode = 5;
}

TEST_F(LoginWindowFixture, PortalStepCapturesTheAccount) {
    Create();
    login->LoginWeb(server.Url("/micro/step"));
    ASSERT_TRUE(WaitFor(
        [&] { return LogText().find("login get account:" + server.Url("/micro/step")) != std::string::npos; },
        10000));
}

TEST_F(LoginWindowFixture, NavigationErrorIsNeverMarkedLoaded) {
    Create();
    login->LoginWeb(server.Url("/missing.html"));
    ASSERT_TRUE(WaitFor([&] { return login->GetLoadWatch().LoadState() == -1; }, 10000)) << LogText();
    EXPECT_NE(LogText().find("login url(" + server.Url("/missing.html") + ") error:404"), std::string::npos)
        << LogText();
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(login->GetLoadWatch().LoadState(), -1);
}

TEST_F(LoginWindowFixture, LoadWatchWaitsBrieflyForARunningCheck) {
    // Ticks see a check that goes on running, so the log has the wait first and then the page
    // shown with the state still 1.
    workerState = 1;
    Create();
    EXPECT_NE(LogText().find("timer check login DownloadOk,wait update ver info!"), std::string::npos);
    EXPECT_NE(LogText().find("timer check login DownloadOk(show_web):state===============1"),
              std::string::npos);
}

// The air client starts the updater beside the program; the test runs a copy of itself from a
// directory that holds a stand-in updater recording its arguments.
TEST(LoginWindowAirClient, StartsTheUpdaterOnceWithTheAddressAsOneArgument) {
    if (qEnvironmentVariableIsSet("QV_AIR_INNER")) {
        AnswerServer server;
        server.Answer("/micro", "<html>portal</html>", "text/html");
        StartUpProfile().portalUrl = server.Url("/micro");
        // With the updater beside it the air client shows the build's second portal address.
        StartUpProfile().portalUrlDoubled = server.Url("/micro");
        StartUpProfile().clientMode = 6;
        PrepareLaunch(StartUpProfile(), StartUpRuntime(), TestLaunchInputs(HomeDirectory()));
        BackgroundWindow background;
        LoginWindow login(&background, [] { return 2; });
        test::RecordingSession windows;
        windows.Attach(&login);
        login.show();
        if (!WaitFor([&] { return LogText().find("timer check stop") != std::string::npos; }, 20000)) {
            std::printf("the portal never finished loading:\n%s\n", LogText().c_str());
            std::exit(3);
        }
        std::string air = server.Url("/fennic_airgameboot.php?pid=1&qid=2&thisdomain=a b;$(id)&x=\"q\"");
        login.LoginWeb(air);
        WaitFor([] { return false; }, 1500);
        windows.Handle(LoginRequest{requests::EnterAirClient{air}});
        WaitFor([] { return false; }, 500);
        return;
    }
    test::TempDir dir;
    std::string app = dir.File("app/");
    std::filesystem::create_directories(app);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::filesystem::copy_file(self, app + "test_login_window");
    test::WriteFile(app + "tzupdatezor.exe",
                    "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> \"$(dirname \"$0\")/args.txt\"\n");
    std::filesystem::permissions(app + "tzupdatezor.exe", std::filesystem::perms::owner_all);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_AIR_INNER", "1");
    env.insert("HOME", QString::fromStdString(dir.Path()));
    env.insert("TMPDIR", QString::fromStdString(dir.Path()));
    child.setProcessEnvironment(env);
    child.start(QString::fromStdString(app + "test_login_window"),
                {"--gtest_filter=LoginWindowAirClient.StartsTheUpdaterOnceWithTheAddressAsOneArgument"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    std::string args;
    WaitFor([&] { return !(args = test::ReadFile(app + "args.txt")).empty(); }, 5000);
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 1) << "started once: " << args;
    EXPECT_EQ(args.rfind("1:", 0), 0u) << "one argument: " << args;
    EXPECT_NE(args.find("fennic_airgameboot.php?pid=1&qid=2"), std::string::npos) << args;
    EXPECT_EQ(test::ReadFile(app + "update.swf"), "asset package")
        << "the air client writes its update movie";
}

} // namespace
} // namespace quorvane

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    quorvane::test::UseHeadlessDefaults();
    quorvane::test::TempDir home;
    // The air-client child run keeps the home it was handed.
    quorvane::test::UseFreshHome(QString::fromStdString(home.Path()).chopped(1),
                                 !qEnvironmentVariableIsSet("QV_AIR_INNER"));
    quorvane::StartUpProfile().updateLogPath = home.Path() + "log.txt";
    // As in the launcher: a renderer process per site, shared by the pages of one site.
    quorvane::GiveEachSiteOneRendererProcess();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
