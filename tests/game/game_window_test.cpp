/*
 * Drives the real game window through commands, jumps, buttons and mouse events, and checks the
 * result in three places: the widget's geometry and state, the launcher's session, and the state
 * file and log on disk. Commands mostly go straight into OnNewWindow, whose effect can be checked
 * at once; where the engine itself opens or loads something, the test waits for the effect.
 * Expected positions depend on a 1920 by 1080 test screen.
 */
#include "base/ini_file.h"
#include "game_window_fixture.h"
#include "platform/dialogs.h"
#include "support/answering_dialogs.h"

#include <QLabel>
#include <QMouseEvent>
#include <filesystem>
#include <sys/stat.h>

namespace quorvane::test {
namespace {

// A key that is not in the file reads as -1, so a width of -1 means that no geometry has been
// saved yet.
Rect SavedGeometry(const std::string& path) {
    return {IniReadInteger(path, "param", "gx", -1), IniReadInteger(path, "param", "gy", -1),
            IniReadInteger(path, "param", "gw", -1), IniReadInteger(path, "param", "gh", -1)};
}

QRect AsQRect(const Rect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// Nothing has to answer at this host, because RunCommand passes the address to the window without
// loading it.
std::string Command(const std::string& query) {
    return "http://127.0.0.1:1/game/client_command.html?" + query;
}

// Returns the cancel flag, which starts as false: true means the window took the address as a
// command, false that it left the address alone.
bool RunCommand(GameWindow& game, const std::string& url) {
    bool cancel = false;
    game.OnNewWindow(QString::fromStdString(url), cancel);
    return cancel;
}

TEST_F(GameWindowTest, CommandFromThePageResizesFixesAndNamesThePlayer) {
    ShowGame("/fennic_gameboot.php?zoneid=3");
    EXPECT_EQ(game_->geometry(), QRect(128, 50, 1664, 880)); // the default place on 1920 × 1080
    const auto windowsBefore = QApplication::topLevelWidgets().size();

    // Goes through the engine, unlike RunCommand, so that the relative address and the request for
    // a new window are real. The closing 1 makes the script's result a plain number instead of the
    // opened window.
    Eval(game_->GameBrowser(),
         "window.open('client_command.html?screen=1024*768&server=25&playername=abc'); 1");
    ASSERT_TRUE(WaitUntil([&] { return game_->FixedSizeMode(); }));
    EXPECT_EQ(game_->geometry(), QRect(128, 50, 1024, 768));
    EXPECT_EQ(Session().currentZone, "25");
    // Zone 25 appears under a name, while a zone such as 7 appears as its number. The launcher's
    // own title below takes the player's name but no zone.
    EXPECT_EQ(Title(), QString("52ria-星砂录-赤霞古堡1区:abc"));
    EXPECT_EQ(game_->windowTitle(), QString("52ria-星砂录-赤霞古堡1区:abc"));
    EXPECT_EQ(Session().applicationTitle, "52ria星砂录极速登录器:abc");
    EXPECT_EQ(windows_.trayIcon.toolTip(), QString("52ria星砂录极速登录器:abc"));
    // the resize is the window's geometry like any other
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().updateParamPath)), QRect(128, 50, 1024, 768));
    EXPECT_NE(LogText().find("game NewWindow:" +
                             site_.Url("/client_command.html?screen=1024*768&server=25&playername=abc")),
              std::string::npos);
    // no window opened, and the frame no longer resizes
    QTest::qWait(200);
    // Counted after the wait, since a window the engine opened could appear later than the resize.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(game_->HitTestAt({0, 0}), HitZone::kClient);
    // This point is within 10 pixels of the corner of a 1024 by 768 window, where a normal frame
    // would resize.
    EXPECT_EQ(game_->HitTestAt({1020, 764}), HitZone::kClient);
}

TEST_F(GameWindowTest, ScreenValuesThatAreNoSizeOnlyEndTheFixedSize) {
    ShowGame("/game.html");
    // The last value would read 1024*768 if %31 were decoded to 1; it is refused, so the value is
    // taken as written.
    for (const char* bad : {"320*600", "600*240", "1280", "abc", "FULL", "99999999999*99999999999",
                            "-1024*-768", "*", "1024*", "0*768", "1024*768*2", "%31024*768"}) {
        // Fixed size is switched on anew in each round; otherwise only the first bad value would
        // have something to end.
        ASSERT_TRUE(RunCommand(*game_, Command("screen=800*600")));
        ASSERT_TRUE(game_->FixedSizeMode());
        const QRect before = game_->geometry();
        EXPECT_TRUE(RunCommand(*game_, Command(std::string("screen=") + bad)));
        EXPECT_FALSE(game_->FixedSizeMode()) << bad;
        EXPECT_EQ(game_->geometry(), before) << bad;
        EXPECT_TRUE(game_->isVisible());
    }
    ASSERT_TRUE(RunCommand(*game_, Command("screen=800*600")));
    RunCommand(*game_, Command("screen=&server=4"));
    EXPECT_TRUE(game_->FixedSizeMode()); // an empty value changes nothing
    RunCommand(*game_, Command("screen=0*0"));
    EXPECT_FALSE(game_->FixedSizeMode());
    EXPECT_EQ(game_->size(), QSize(800, 600));
}

TEST_F(GameWindowTest, HugeSizesAreCappedAndKeptOnTheScreen) {
    ShowGame("/game.html");
    RunCommand(*game_, Command("screen=2147483647*2147483647"));
    EXPECT_TRUE(game_->FixedSizeMode());
    EXPECT_EQ(game_->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(game_->IsMaximised());
    RunCommand(*game_, Command("screen=700*500"));
    EXPECT_EQ(game_->geometry(), QRect(0, 0, 700, 500)); // keeps its place when it fits
}

TEST_F(GameWindowTest, FullMaximisesWithoutRecordingAndRestoreKeepsTheNormalSize) {
    // Saved before the first showing, which is when the window takes its place from the file.
    SaveGameGeometry(Profile().updateParamPath, {300, 200, 1000, 700});
    ShowGame("/game.html");
    EXPECT_EQ(game_->geometry(), QRect(300, 200, 1000, 700));
    RunCommand(*game_, Command("screen=800*600"));
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().updateParamPath)), QRect(300, 200, 800, 600));

    RunCommand(*game_, Command("screen=full"));
    EXPECT_FALSE(game_->FixedSizeMode());
    EXPECT_TRUE(game_->IsMaximised());
    EXPECT_EQ(game_->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(game_->windowState() & Qt::WindowFullScreen) << "the desktop's full-screen state";
    // The full state is not written, so the file keeps the last normal size for the next start.
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().updateParamPath)), QRect(300, 200, 800, 600));
    EXPECT_EQ(game_->HitTestAt({0, 0}), HitZone::kClient);

    game_->RestoreFromMaximised();
    EXPECT_FALSE(game_->IsMaximised());
    EXPECT_FALSE(game_->windowState() & Qt::WindowFullScreen);
    // The size from before comes back, 800 by 600, but the place is the default 128,50 and not the
    // 300,200 in the file.
    EXPECT_EQ(game_->geometry(), QRect(128, 50, 800, 600));
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().updateParamPath)), QRect(300, 200, 800, 600));
    EXPECT_EQ(game_->HitTestAt({0, 0}), HitZone::kTopLeft);
}

TEST_F(GameWindowTest, MaximiseButtonRecordIsIgnoredAtTheNextStart) {
    ShowGame("/game.html");
    game_->resize(900, 600); // a user resize in the normal state is recorded
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().updateParamPath)), QRect(128, 50, 900, 600));
    game_->Maximise();
    EXPECT_EQ(game_->geometry(), QRect(0, 0, 1920, 1080));
    // Unlike screen=full, Maximise does write its geometry. The next start has to recognise it:
    // the record begins at 0,0 and fills the screen, so PlaceGameWindow(true) takes the defaults.
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().updateParamPath)), QRect(0, 0, 1920, 1080));

    GameWindow next;
    next.PlaceGameWindow(true);
    EXPECT_EQ(next.geometry(), QRect(128, 50, 1664, 880));

    // The file holds the maximised record by now, so the 900 by 600 has to come from what the
    // window itself remembers.
    game_->RestoreFromMaximised();
    EXPECT_EQ(game_->geometry(), QRect(128, 50, 900, 600));
    game_->PlaceGameWindow(false); // the menu's reset
    EXPECT_EQ(game_->geometry(), QRect(128, 50, 1664, 880));
    EXPECT_EQ(AsQRect(SavedGeometry(Profile().updateParamPath)), QRect(128, 50, 1664, 880));
}

TEST_F(GameWindowTest, TitleBarAndButtonsFollowTheWidth) {
    game_->resize(1024, 600);
    EXPECT_EQ(game_->findChild<QWidget*>("smgbtnclose")->geometry(), QRect(1004, 2, 18, 18));
    EXPECT_EQ(game_->findChild<QWidget*>("smgbtnmenu")->geometry(), QRect(932, 2, 18, 18));
    EXPECT_EQ(game_->GameBrowser()->geometry(), QRect(3, 24, 1018, 573));
    EXPECT_EQ(AsQRect(game_->TitleRect()), QRect(32, 1, 898, 22));
    EXPECT_EQ(game_->findChild<QLabel*>("stlbr_title")->geometry(), QRect(29, 5, 801, 13));
    EXPECT_FALSE(game_->findChild<QLabel*>("titleimage")->pixmap().isNull());
}

class FilteredGameWindowTest : public FilteredGameWindowFixture {
protected:
    // A QMouseEvent made by hand carries time 0, so the caller gives each double-click its own.
    // sendEvent returns after the filter and the widget are done, which lets the test check the
    // state at once.
    void DoubleClick(QWidget* target, QPoint at, quint64 timestamp) {
        QMouseEvent e(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        e.setTimestamp(timestamp);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(FilteredGameWindowTest, TitleDoubleClickTogglesOnceAndOnlyOnTheTitle) {
    ShowGame("/game.html");
    DoubleClick(game_.get(), {40, 10}, 1000);
    EXPECT_TRUE(game_->IsMaximised());
    DoubleClick(game_.get(), {40, 10}, 2000);
    EXPECT_FALSE(game_->IsMaximised());
    DoubleClick(game_.get(), {20, 10}, 3000); // over the icon
    EXPECT_FALSE(game_->IsMaximised());

    // a child that ignores the double-click hands it on to the window: one toggle
    QWidget strip(game_.get());
    // A plain QWidget ignores the double-click, so Qt sends it on to the parent and the
    // application filter sees it twice. Toggling both times would leave the window as it was. The
    // strip goes out of scope before TearDown deletes the window, which would otherwise delete a
    // stack object as its child.
    strip.setGeometry(0, 0, 300, 24);
    strip.show();
    DoubleClick(&strip, {40, 10}, 4000);
    EXPECT_TRUE(game_->IsMaximised());
    DoubleClick(&strip, {40, 10}, 5000);
    EXPECT_FALSE(game_->IsMaximised());

    // the receiving window is not looked at: page coordinates inside the title rect count
    QWidget* page =
        game_->GameBrowser()->focusProxy() ? game_->GameBrowser()->focusProxy() : game_->GameBrowser();
    // The browser starts at 3,24 in the window, so this point is really at 43,34, below the title.
    // It counts because 40,10 in the page's own coordinates lies inside the title rectangle.
    DoubleClick(page, {40, 10}, 6000);
    EXPECT_TRUE(game_->IsMaximised());
}

TEST_F(FilteredGameWindowTest, DraggingTheTitleMovesOnlyANormalWindow) {
    ShowGame("/game.html");
    auto drag = [&] {
        const QPoint from = game_->mapToGlobal(QPoint(100, 10));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 10), from, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(game_.get(), &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(150, 60), from + QPoint(50, 50), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(game_.get(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 60), from + QPoint(50, 50),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(game_.get(), &release);
    };
    drag();
    EXPECT_EQ(game_->pos(), QPoint(178, 100));
    RunCommand(*game_, Command("screen=800*600"));
    const QPoint fixedAt = game_->pos();
    drag();
    EXPECT_EQ(game_->pos(), fixedAt);
    RunCommand(*game_, Command("screen=full"));
    drag();
    EXPECT_EQ(game_->pos(), QPoint(0, 0));
}

TEST_F(GameWindowTest, AltF4EndsAtOnceTheCloseButtonAsks) {
    test::AnsweringDialogs cancel(DialogResult::kCancel);
    // The dialogs are locals and SetDialogs gets their address, so the test puts null back before
    // they go out of scope.
    SetDialogs(&cancel);
    game_->show();
    game_->OnCloseButton();
    EXPECT_EQ(cancel.asked.size(), 1u);
    EXPECT_EQ(windows_.terminated, 0);
    EXPECT_TRUE(game_->isVisible());

    test::AnsweringDialogs ok(DialogResult::kOk);
    SetDialogs(&ok);
    game_->OnCloseButton();
    // The recording session counts the request and does not end the process, so the same window
    // can go on to be closed.
    EXPECT_EQ(windows_.terminated, 1);

    game_->close();
    // Closing the window asks for the end a second time with no further question: asked stays at
    // 1.
    EXPECT_EQ(windows_.terminated, 2);
    EXPECT_EQ(ok.asked.size(), 1u);
    SetDialogs(nullptr);
}

TEST_F(GameWindowTest, CloseButtonHidesInBuildsThatSaySo) {
    // Set after SetUp has built the window, so the window has to read it later than in its
    // constructor.
    StartUpProfile().closeButtonHides = true;
    test::AnsweringDialogs ok(DialogResult::kOk);
    SetDialogs(&ok);
    ShowGame("/game.html");
    game_->OnCloseButton();
    EXPECT_FALSE(game_->isVisible());
    EXPECT_TRUE(ok.asked.empty());
    game_->OnTrayButton();
    EXPECT_TRUE(game_->isVisible());
    EXPECT_FALSE(windows_.login.isVisible());
    SetDialogs(nullptr);
}

TEST_F(GameWindowTest, GameBootAndTheJumpBackToThePortalFromAFrame) {
    ShowGame("/fennic_gameboot.php?zoneid=7");
    EXPECT_EQ(Session().currentZone, "7");
    EXPECT_EQ(Title(), QString("52ria-星砂录-7区"));
    EXPECT_EQ(windows_.lookups, std::vector<std::string>{"7"});
    EXPECT_NE(LogText().find("game find gameboot jumpurl:" + site_.Url("/fennic_gameboot.php?zoneid=7")),
              std::string::npos);

    // The slash right before the portal address is what marks the return; the portal address alone
    // would be a plain jump.
    const std::string back = site_.Url("/out.php?to=/" + Profile().portalUrl);
    // Loaded in an iframe to show that a jump inside a frame ends the game too, not just one of
    // the whole page.
    Eval(game_->GameBrowser(), QString::fromStdString("var f=document.createElement('iframe'); f.src='" +
                                                      back + "'; document.body.appendChild(f); 1"));
    ASSERT_TRUE(WaitUntil([&] { return !Session().gameRunning; }));
    EXPECT_FALSE(game_->isVisible());
    EXPECT_TRUE(windows_.login.isVisible());
    EXPECT_FALSE(windows_.background.isVisible());
    EXPECT_EQ(windows_.loginWebs, std::vector<std::string>{Profile().portalUrl});
    EXPECT_NE(LogText().find("game stop jumpurl:" + back), std::string::npos);
}

TEST_F(GameWindowTest, WhileTheBossKeyHidesTheLauncherThePageBringsNothingBack) {
    ShowGame("/fennic_gameboot.php?zoneid=7");
    ShowHide();
    ASSERT_FALSE(game_->isVisible());
    RunCommand(*game_, Command("screen=800*600"));
    EXPECT_FALSE(game_->isVisible());
    // The command is carried out on the hidden window; the showing alone is held back.
    EXPECT_TRUE(game_->FixedSizeMode());
    EXPECT_EQ(game_->size(), QSize(800, 600));

    bool cancel = false;
    game_->OnBeforeNavigate(BrowserFrame(),
                            QString::fromStdString(site_.Url("/out.php?to=/" + Profile().portalUrl)), cancel);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(Session().gameRunning);
    EXPECT_EQ(windows_.loginWebs, std::vector<std::string>{Profile().portalUrl});
    EXPECT_FALSE(windows_.login.isVisible());
    ShowHide(); // the next toggle brings back the login window, not the game
    EXPECT_TRUE(windows_.login.isVisible());
    EXPECT_TRUE(windows_.background.isVisible());
    EXPECT_FALSE(game_->isVisible());
}

TEST_F(GameWindowTest, PlainJumpsAndNewWindowsThatAreNoCommands) {
    ShowGame("/game.html");
    EXPECT_NE(LogText().find("game jumpurl:" + site_.Url("/game.html")), std::string::npos);
    EXPECT_FALSE(RunCommand(*game_, "http://127.0.0.1:1/client_command.html"));
    EXPECT_FALSE(RunCommand(*game_, "http://127.0.0.1:1/news.html?screen=full"));
    EXPECT_FALSE(game_->IsMaximised());
}

TEST_F(GameWindowTest, ACommandThatNamesNoPlayerLeavesTheZoneAndTheTitles) {
    ShowGame("/fennic_gameboot.php?zoneid=7");
    const QString title = Title();
    const std::string launcherTitle = Session().applicationTitle;
    // Requests recorded while the game was shown are dropped, so that whatever is in the list
    // afterwards comes from the two commands below.
    windows_.gameRequests.clear();
    RunCommand(*game_, Command("screen=800*600"));
    RunCommand(*game_, Command("server=9"));
    EXPECT_TRUE(windows_.gameRequests.empty()) << "the window sized itself; nothing for the launcher";
    EXPECT_EQ(game_->size(), QSize(800, 600));
    EXPECT_EQ(Session().currentZone, "7");
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(Session().applicationTitle, launcherTitle);
}

// While the edge is dragged the state file is left alone; the size the drag ends on is saved.
TEST_F(GameWindowTest, ResizingByHandSavesTheGeometryWhenTheDragEnds) {
    ShowGame("/game.html");
    const std::string state = Profile().updateParamPath;
    const QRect start = game_->geometry();
    // The last pixel inside the window; one further would be outside and hit no resize zone.
    const QPoint corner(start.width() - 1, start.height() - 1);
    const QPoint global = game_->mapToGlobal(corner);
    QMouseEvent press(QEvent::MouseButtonPress, corner, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(game_.get(), &press);
    for (int step = 1; step <= 5; ++step) {
        // Counted from the press, not from the step before: step 3 is 30,18 in all.
        const QPoint by(step * 10, step * 6);
        QMouseEvent move(QEvent::MouseMove, corner + by, global + by, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(game_.get(), &move);
        EXPECT_EQ(game_->size(), start.size() + QSize(step * 10, step * 6));
        EXPECT_EQ(SavedGeometry(state).width, -1) << "nothing saved while dragging, step " << step;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, corner + QPoint(50, 30), global + QPoint(50, 30),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(game_.get(), &release);
    EXPECT_EQ(AsQRect(SavedGeometry(state)), QRect(start.topLeft(), start.size() + QSize(50, 30)));
}

TEST_F(GameWindowTest, OddKeysFromThePage) {
    ShowGame("/game.html");
    const QString before = Title();
    RunCommand(*game_, Command("playername=nobody")); // no zone: titles stay, the zone is cleared
    EXPECT_EQ(Title(), before);
    EXPECT_EQ(Session().currentZone, "");
    EXPECT_EQ(Session().applicationTitle, "52ria星砂录极速登录器:nobody");

    RunCommand(*game_, Command("server=abc&playername=p"));
    EXPECT_EQ(Title(), QString("52ria-星砂录-abc区:p"));
    RunCommand(*game_, Command("server=3&server=30&playername=a&playername=b"));
    EXPECT_EQ(Title(), QString("52ria-星砂录-3区:a"));

    const std::string longName(200000, 'x');
    RunCommand(*game_, Command("server=5&playername=" + longName));
    // Each length is measured in its own type: QString counts UTF-16 units and std::string counts
    // bytes, which differ for the Chinese prefix. An x is one in both.
    EXPECT_EQ(Title().size(), QString("52ria-星砂录-5区:").size() + 200000);
    EXPECT_EQ(Session().applicationTitle.size(), std::string("52ria星砂录极速登录器:").size() + 200000);

    RunCommand(*game_, Command("server=5&playername=<b>bold</b>"));
    // With plain text a name from the page is shown letter by letter, its tags included, and not
    // as markup.
    EXPECT_EQ(game_->findChild<QLabel*>("stlbr_title")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Title(), QString("52ria-星砂录-5区:<b>bold</b>"));
    EXPECT_TRUE(game_->isVisible());
}

TEST_F(GameWindowTest, RestartOneStartsTheHelperInTheGameDirectory) {
    const std::string helper = dir_.File(Profile().activeHelperExeName);
    // Written aside and renamed: the shell makes the file before `pwd` writes into it.
    WriteFile(helper, "#!/bin/sh\npwd > started.tmp && mv started.tmp started.txt\n");
    ::chmod(helper.c_str(), 0755);
    game_->show();
    RunCommand(*game_, Command("restart=true"));
    RunCommand(*game_, Command("restart=11"));
    // An absence cannot be waited for, so the test gives a wrongly started helper 300 ms to leave
    // its file.
    QTest::qWait(300);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("started.txt")));
    RunCommand(*game_, Command("restart=1"));
    // The script writes under a relative name, so finding the file in dir_ shows that the helper
    // ran there.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir_.File("started.txt")); }, 5000));
    EXPECT_TRUE(ReadFile(dir_.File("started.txt"))
                    .rfind(std::filesystem::path(dir_.Path()).parent_path().string(), 0) == 0);
}

} // namespace
} // namespace quorvane::test
