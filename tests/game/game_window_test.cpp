#include "app/silent_application.h"
#include "base/ini_file.h"
#include "game_window_fixture.h"
#include "platform/dialogs.h"
#include "support/answering_dialogs.h"
#include "support/fresh_home.h"
#include "support/gui_test_main.h"

#include <QLabel>
#include <QMouseEvent>
#include <filesystem>
#include <sys/stat.h>

namespace quorvane::test {
namespace {

// The launcher's own kind of application object (it drops exceptions escaping event handlers), on
// an offscreen 1920 x 1080 screen.
const BeforeApplication kFullHdScreen{[](const QString& home) { UseOffscreenFullHdScreen(home); }};
const ApplicationKind kSilentApplication{
    [](int& argc, char** argv) { return std::make_unique<SilentApplication>(argc, argv); }};

Rect SavedGeometry(const std::string& path) {
    return {IniReadInteger(path, "param", "gx", -1), IniReadInteger(path, "param", "gy", -1),
            IniReadInteger(path, "param", "gw", -1), IniReadInteger(path, "param", "gh", -1)};
}

QRect AsQRect(const Rect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

std::string Command(const std::string& query) {
    return "http://127.0.0.1:1/game/client_command.html?" + query;
}

bool RunCommand(GameWindow& game, const std::string& url) {
    bool cancel = false;
    game.OnNewWindow(QString::fromStdString(url), cancel);
    return cancel;
}

TEST_F(GameWindowTest, CommandFromThePageResizesFixesAndNamesThePlayer) {
    ShowGame("/fennic_gameboot.php?zoneid=3");
    EXPECT_EQ(game->geometry(), QRect(128, 50, 1664, 880)); // the default place on 1920 × 1080
    const auto windowsBefore = QApplication::topLevelWidgets().size();

    Eval(game->gameBrowser(),
         "window.open('client_command.html?screen=1024*768&server=25&playername=abc'); 1");
    ASSERT_TRUE(WaitUntil([&] { return game->FixedSizeMode(); }));
    EXPECT_EQ(game->geometry(), QRect(128, 50, 1024, 768));
    EXPECT_EQ(Session().CurrentZone, "25");
    EXPECT_EQ(Title(), QString("52ria-星砂录-赤霞古堡1区:abc"));
    EXPECT_EQ(game->windowTitle(), QString("52ria-星砂录-赤霞古堡1区:abc"));
    EXPECT_EQ(Session().ApplicationTitle, "52ria星砂录极速登录器:abc");
    EXPECT_EQ(windows.trayIcon.toolTip(), QString("52ria星砂录极速登录器:abc"));
    // the resize is the window's geometry like any other
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().UpdateParamPath)), QRect(128, 50, 1024, 768));
    EXPECT_NE(LogText().find("game NewWindow:" +
                             site.Url("/client_command.html?screen=1024*768&server=25&playername=abc")),
              std::string::npos);
    // no window opened, and the frame no longer resizes
    QTest::qWait(200);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(game->HitTestAt({0, 0}), HitZone::Client);
    EXPECT_EQ(game->HitTestAt({1020, 764}), HitZone::Client);
}

TEST_F(GameWindowTest, ScreenValuesThatAreNoSizeOnlyEndTheFixedSize) {
    ShowGame("/game.html");
    for (const char* bad : {"320*600", "600*240", "1280", "abc", "FULL", "99999999999*99999999999",
                            "-1024*-768", "*", "1024*", "0*768", "1024*768*2", "%31024*768"}) {
        ASSERT_TRUE(RunCommand(*game, Command("screen=800*600")));
        ASSERT_TRUE(game->FixedSizeMode());
        const QRect before = game->geometry();
        EXPECT_TRUE(RunCommand(*game, Command(std::string("screen=") + bad)));
        EXPECT_FALSE(game->FixedSizeMode()) << bad;
        EXPECT_EQ(game->geometry(), before) << bad;
        EXPECT_TRUE(game->isVisible());
    }
    ASSERT_TRUE(RunCommand(*game, Command("screen=800*600")));
    RunCommand(*game, Command("screen=&server=4"));
    EXPECT_TRUE(game->FixedSizeMode()); // an empty value changes nothing
    RunCommand(*game, Command("screen=0*0"));
    EXPECT_FALSE(game->FixedSizeMode());
    EXPECT_EQ(game->size(), QSize(800, 600));
}

TEST_F(GameWindowTest, HugeSizesAreCappedAndKeptOnTheScreen) {
    ShowGame("/game.html");
    RunCommand(*game, Command("screen=2147483647*2147483647"));
    EXPECT_TRUE(game->FixedSizeMode());
    EXPECT_EQ(game->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(game->IsMaximised());
    RunCommand(*game, Command("screen=700*500"));
    EXPECT_EQ(game->geometry(), QRect(0, 0, 700, 500)); // keeps its place when it fits
}

TEST_F(GameWindowTest, FullMaximisesWithoutRecordingAndRestoreKeepsTheNormalSize) {
    SaveGameGeometry(Profile().UpdateParamPath, {300, 200, 1000, 700});
    ShowGame("/game.html");
    EXPECT_EQ(game->geometry(), QRect(300, 200, 1000, 700));
    RunCommand(*game, Command("screen=800*600"));
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().UpdateParamPath)), QRect(300, 200, 800, 600));

    RunCommand(*game, Command("screen=full"));
    EXPECT_FALSE(game->FixedSizeMode());
    EXPECT_TRUE(game->IsMaximised());
    EXPECT_EQ(game->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(game->windowState() & Qt::WindowFullScreen) << "the desktop's full-screen state";
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().UpdateParamPath)), QRect(300, 200, 800, 600));
    EXPECT_EQ(game->HitTestAt({0, 0}), HitZone::Client);

    game->RestoreFromMaximised();
    EXPECT_FALSE(game->IsMaximised());
    EXPECT_FALSE(game->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(game->geometry(), QRect(128, 50, 800, 600));
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().UpdateParamPath)), QRect(300, 200, 800, 600));
    EXPECT_EQ(game->HitTestAt({0, 0}), HitZone::TopLeft);
}

TEST_F(GameWindowTest, MaximiseButtonRecordIsIgnoredAtTheNextStart) {
    ShowGame("/game.html");
    game->resize(900, 600); // a user resize in the normal state is recorded
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().UpdateParamPath)), QRect(128, 50, 900, 600));
    game->Maximise();
    EXPECT_EQ(game->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().UpdateParamPath)), QRect(0, 0, 1920, 1080));

    GameWindow next;
    next.PlaceGameWindow(true);
    EXPECT_EQ(next.geometry(), QRect(128, 50, 1664, 880));

    game->RestoreFromMaximised();
    EXPECT_EQ(game->geometry(), QRect(128, 50, 900, 600));
    game->PlaceGameWindow(false); // the menu's reset
    EXPECT_EQ(game->geometry(), QRect(128, 50, 1664, 880));
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().UpdateParamPath)), QRect(128, 50, 1664, 880));
}

TEST_F(GameWindowTest, TitleBarAndButtonsFollowTheWidth) {
    game->resize(1024, 600);
    EXPECT_EQ(game->findChild<QWidget*>("smgbtnclose")->geometry(), QRect(1004, 2, 18, 18));
    EXPECT_EQ(game->findChild<QWidget*>("smgbtnmenu")->geometry(), QRect(932, 2, 18, 18));
    EXPECT_EQ(game->gameBrowser()->geometry(), QRect(3, 24, 1018, 573));
    EXPECT_EQ(AsQRect(game->TitleRect()), QRect(32, 1, 898, 22));
    EXPECT_EQ(game->findChild<QLabel*>("stlbr_title")->geometry(), QRect(29, 5, 801, 13));
    EXPECT_FALSE(game->findChild<QLabel*>("titleimage")->pixmap().isNull());
}

class FilteredGameWindowTest : public FilteredGameWindowFixture {
protected:
    void DoubleClick(QWidget* target, QPoint at, quint64 timestamp) {
        QMouseEvent e(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        e.setTimestamp(timestamp);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(FilteredGameWindowTest, TitleDoubleClickTogglesOnceAndOnlyOnTheTitle) {
    ShowGame("/game.html");
    DoubleClick(game.get(), {40, 10}, 1000);
    EXPECT_TRUE(game->IsMaximised());
    DoubleClick(game.get(), {40, 10}, 2000);
    EXPECT_FALSE(game->IsMaximised());
    DoubleClick(game.get(), {20, 10}, 3000); // over the icon
    EXPECT_FALSE(game->IsMaximised());

    // a child that ignores the double-click hands it on to the window: one toggle
    QWidget strip(game.get());
    strip.setGeometry(0, 0, 300, 24);
    strip.show();
    DoubleClick(&strip, {40, 10}, 4000);
    EXPECT_TRUE(game->IsMaximised());
    DoubleClick(&strip, {40, 10}, 5000);
    EXPECT_FALSE(game->IsMaximised());

    // the receiving window is not looked at: page coordinates inside the title rect count
    QWidget* page =
        game->gameBrowser()->focusProxy() ? game->gameBrowser()->focusProxy() : game->gameBrowser();
    DoubleClick(page, {40, 10}, 6000);
    EXPECT_TRUE(game->IsMaximised());
}

TEST_F(FilteredGameWindowTest, DraggingTheTitleMovesOnlyANormalWindow) {
    ShowGame("/game.html");
    auto drag = [&] {
        const QPoint from = game->mapToGlobal(QPoint(100, 10));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 10), from, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(game.get(), &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(150, 60), from + QPoint(50, 50), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(game.get(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 60), from + QPoint(50, 50),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(game.get(), &release);
    };
    drag();
    EXPECT_EQ(game->pos(), QPoint(178, 100));
    RunCommand(*game, Command("screen=800*600"));
    const QPoint fixedAt = game->pos();
    drag();
    EXPECT_EQ(game->pos(), fixedAt);
    RunCommand(*game, Command("screen=full"));
    drag();
    EXPECT_EQ(game->pos(), QPoint(0, 0));
}

TEST_F(GameWindowTest, AltF4EndsAtOnceTheCloseButtonAsks) {
    test::AnsweringDialogs cancel(DialogResult::Cancel);
    setDialogs(&cancel);
    game->show();
    game->OnCloseButton();
    EXPECT_EQ(cancel.asked.size(), 1u);
    EXPECT_EQ(windows.terminated, 0);
    EXPECT_TRUE(game->isVisible());

    test::AnsweringDialogs ok(DialogResult::Ok);
    setDialogs(&ok);
    game->OnCloseButton();
    EXPECT_EQ(windows.terminated, 1);

    game->close();
    EXPECT_EQ(windows.terminated, 2);
    EXPECT_EQ(ok.asked.size(), 1u);
    setDialogs(nullptr);
}

TEST_F(GameWindowTest, CloseButtonHidesInBuildsThatSaySo) {
    StartUpProfile().CloseButtonHides = true;
    test::AnsweringDialogs ok(DialogResult::Ok);
    setDialogs(&ok);
    ShowGame("/game.html");
    game->OnCloseButton();
    EXPECT_FALSE(game->isVisible());
    EXPECT_TRUE(ok.asked.empty());
    game->OnTrayButton();
    EXPECT_TRUE(game->isVisible());
    EXPECT_FALSE(windows.login.isVisible());
    setDialogs(nullptr);
}

TEST_F(GameWindowTest, GameBootAndTheJumpBackToThePortalFromAFrame) {
    ShowGame("/fennic_gameboot.php?zoneid=7");
    EXPECT_EQ(Session().CurrentZone, "7");
    EXPECT_EQ(Title(), QString("52ria-星砂录-7区"));
    EXPECT_EQ(windows.lookups, std::vector<std::string>{"7"});
    EXPECT_NE(LogText().find("game find gameboot jumpurl:" + site.Url("/fennic_gameboot.php?zoneid=7")),
              std::string::npos);

    const std::string back = site.Url("/out.php?to=/" + Profile().PortalUrl);
    Eval(game->gameBrowser(), QString::fromStdString("var f=document.createElement('iframe'); f.src='" +
                                                     back + "'; document.body.appendChild(f); 1"));
    ASSERT_TRUE(WaitUntil([&] { return !Session().GameRunning; }));
    EXPECT_FALSE(game->isVisible());
    EXPECT_TRUE(windows.login.isVisible());
    EXPECT_FALSE(windows.background.isVisible());
    EXPECT_EQ(windows.loginWebs, std::vector<std::string>{Profile().PortalUrl});
    EXPECT_NE(LogText().find("game stop jumpurl:" + back), std::string::npos);
}

TEST_F(GameWindowTest, WhileTheBossKeyHidesTheLauncherThePageBringsNothingBack) {
    ShowGame("/fennic_gameboot.php?zoneid=7");
    ShowHide();
    ASSERT_FALSE(game->isVisible());
    RunCommand(*game, Command("screen=800*600"));
    EXPECT_FALSE(game->isVisible());
    EXPECT_TRUE(game->FixedSizeMode());
    EXPECT_EQ(game->size(), QSize(800, 600));

    bool cancel = false;
    game->OnBeforeNavigate(BrowserFrame(),
                           QString::fromStdString(site.Url("/out.php?to=/" + Profile().PortalUrl)), cancel);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(Session().GameRunning);
    EXPECT_EQ(windows.loginWebs, std::vector<std::string>{Profile().PortalUrl});
    EXPECT_FALSE(windows.login.isVisible());
    ShowHide(); // the next toggle brings back the login window, not the game
    EXPECT_TRUE(windows.login.isVisible());
    EXPECT_TRUE(windows.background.isVisible());
    EXPECT_FALSE(game->isVisible());
}

TEST_F(GameWindowTest, PlainJumpsAndNewWindowsThatAreNoCommands) {
    ShowGame("/game.html");
    EXPECT_NE(LogText().find("game jumpurl:" + site.Url("/game.html")), std::string::npos);
    EXPECT_FALSE(RunCommand(*game, "http://127.0.0.1:1/client_command.html"));
    EXPECT_FALSE(RunCommand(*game, "http://127.0.0.1:1/news.html?screen=full"));
    EXPECT_FALSE(game->IsMaximised());
}

TEST_F(GameWindowTest, ACommandThatNamesNoPlayerLeavesTheZoneAndTheTitles) {
    ShowGame("/fennic_gameboot.php?zoneid=7");
    const QString title = Title();
    const std::string launcherTitle = Session().ApplicationTitle;
    windows.gameRequests.clear();
    RunCommand(*game, Command("screen=800*600"));
    RunCommand(*game, Command("server=9"));
    EXPECT_TRUE(windows.gameRequests.empty()) << "the window sized itself; nothing for the launcher";
    EXPECT_EQ(game->size(), QSize(800, 600));
    EXPECT_EQ(Session().CurrentZone, "7");
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(Session().ApplicationTitle, launcherTitle);
}

// While the edge is dragged the state file is left alone; the size the drag ends on is saved.
TEST_F(GameWindowTest, ResizingByHandSavesTheGeometryWhenTheDragEnds) {
    ShowGame("/game.html");
    const std::string state = Profile().UpdateParamPath;
    const QRect start = game->geometry();
    const QPoint corner(start.width() - 1, start.height() - 1);
    const QPoint global = game->mapToGlobal(corner);
    QMouseEvent press(QEvent::MouseButtonPress, corner, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(game.get(), &press);
    for (int step = 1; step <= 5; ++step) {
        const QPoint by(step * 10, step * 6);
        QMouseEvent move(QEvent::MouseMove, corner + by, global + by, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(game.get(), &move);
        EXPECT_EQ(game->size(), start.size() + QSize(step * 10, step * 6));
        EXPECT_EQ(SavedGeometry(state).width, -1) << "nothing saved while dragging, step " << step;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, corner + QPoint(50, 30), global + QPoint(50, 30),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(game.get(), &release);
    EXPECT_EQ(AsQRect(SavedGeometry(state)), QRect(start.topLeft(), start.size() + QSize(50, 30)));
}

TEST_F(GameWindowTest, OddKeysFromThePage) {
    ShowGame("/game.html");
    const QString before = Title();
    RunCommand(*game, Command("playername=nobody")); // no zone: titles stay, the zone is cleared
    EXPECT_EQ(Title(), before);
    EXPECT_EQ(Session().CurrentZone, "");
    EXPECT_EQ(Session().ApplicationTitle, "52ria星砂录极速登录器:nobody");

    RunCommand(*game, Command("server=abc&playername=p"));
    EXPECT_EQ(Title(), QString("52ria-星砂录-abc区:p"));
    RunCommand(*game, Command("server=3&server=30&playername=a&playername=b"));
    EXPECT_EQ(Title(), QString("52ria-星砂录-3区:a"));

    const std::string longName(200000, 'x');
    RunCommand(*game, Command("server=5&playername=" + longName));
    EXPECT_EQ(Title().size(), QString("52ria-星砂录-5区:").size() + 200000);
    EXPECT_EQ(Session().ApplicationTitle.size(), std::string("52ria星砂录极速登录器:").size() + 200000);

    RunCommand(*game, Command("server=5&playername=<b>bold</b>"));
    EXPECT_EQ(game->findChild<QLabel*>("stlbr_title")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Title(), QString("52ria-星砂录-5区:<b>bold</b>"));
    EXPECT_TRUE(game->isVisible());
}

TEST_F(GameWindowTest, RestartOneStartsTheHelperInTheGameDirectory) {
    const std::string helper = dir.file(Profile().ActiveHelperExeName);
    // Written aside and renamed: the shell makes the file before `pwd` writes into it.
    WriteFile(helper, "#!/bin/sh\npwd > started.tmp && mv started.tmp started.txt\n");
    ::chmod(helper.c_str(), 0755);
    game->show();
    RunCommand(*game, Command("restart=true"));
    RunCommand(*game, Command("restart=11"));
    QTest::qWait(300);
    EXPECT_FALSE(std::filesystem::exists(dir.file("started.txt")));
    RunCommand(*game, Command("restart=1"));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir.file("started.txt")); }, 5000));
    EXPECT_TRUE(ReadFile(dir.file("started.txt"))
                    .rfind(std::filesystem::path(dir.path()).parent_path().string(), 0) == 0);
}

} // namespace
} // namespace quorvane::test
