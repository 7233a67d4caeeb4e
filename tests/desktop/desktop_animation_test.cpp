#include "app/startup.h"
#include "base/ini_file.h"
#include "base/message_texts.h"
#include "desktop/desktop_animation.h"
#include "desktop/desktop_animation_logic.h"
#include "desktop_test_support.h"
#include "platform/dialogs.h"
#include "platform/window_class.h"
#include "support/answering_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Builds the one QApplication on first call and returns it afterwards. argc and argv are static
// because QApplication keeps referring to them for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_desktop_gui";
    static char* argv[] = {name, nullptr};
    // The platform is chosen while QApplication is constructed, so this has to come first; a value
    // set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a QApplication torn down by the exit handlers outlives Qt's
    // thread storage and crashes the test process after every test has passed.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

BuildProfile AnimationBuild() {
    BuildProfile p = ReferenceProfile();
    p.desktopAniEnabled = true;
    p.aniRegisterAutorun = true;
    p.aniAutoStartGame = true;
    return p;
}

class DesktopAni : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ::setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        fs::create_directories(dir_.File("tmp"));
        fs::create_directories(dir_.File("install"));
        launcher_ = test::MakeRecordingProgram(dir_.File("install/quorvane"), dir_.File("record"));
        IniWriteString(dir_.File("tmp/fennic_ZorDesktopAniS5.exe.ini"), "setup", "srcpath", launcher_);
        options_.programPath = dir_.File("tmp/fennic_ZorDesktopAniS5.exe");
        options_.tempDir = dir_.File("tmp/");
        options_.screen = [] { return DesktopScreen{1920, 1040}; };
        options_.endApplication = [this] { ++ended_; };
    }
    void TearDown() override {
        SetDialogs(nullptr);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    RuntimeValues StartedWith(const std::string& arg) {
        RuntimeValues r;
        ApplyCommandLine(r, {arg});
        r.tempDir = dir_.File("tmp/");
        return r;
    }

    test::TempDir dir_;
    std::string launcher_;
    DesktopAnimationOptions options_;
    int ended_ = 0;
};

TEST_F(DesktopAni, TakesThePictureSizeAndSitsNearTheLowerRightCorner) {
    DesktopAnimation w(ReferenceProfile(), StartedWith("startani=1&noupdate=1"), options_);
    w.ShowOnDesktop();
    // The corner lies two picture sizes in from the right and bottom edges: 1920 - 2 * 89 = 1742
    // and 1040 - 2 * 54 = 932.
    EXPECT_EQ(w.geometry(), QRect(1742, 932, 89, 54));
    EXPECT_EQ(w.picture->geometry(), QRect(0, 0, 89, 54));
    ASSERT_NE(w.picture->movie(), nullptr);
    EXPECT_EQ(w.picture->movie()->state(), QMovie::Running);
    EXPECT_EQ(w.picture->movie()->frameCount(), 10);
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_EQ(w.startGameAction->text().toStdString(), "启动游戏");
    EXPECT_EQ(w.stopAction->text().toStdString(), "停止动画");
}

TEST_F(DesktopAni, WithoutItsAnimationShowsTheStoredPicture) {
    options_.gifPath = QString::fromStdString(dir_.File("none.gif"));
    DesktopAnimation w(ReferenceProfile(), StartedWith("startani=1"), options_);
    EXPECT_EQ(w.size(), QSize(201, 125));
    EXPECT_EQ(w.pos(), QPoint(1920 - 402, 1040 - 250));
}

TEST_F(DesktopAni, MinimiseIsIgnored) {
    DesktopAnimation w(ReferenceProfile(), StartedWith("startani=1"), options_);
    w.ShowOnDesktop();
    // True means the command was swallowed; false leaves it to the default handling.
    EXPECT_TRUE(w.OnSystemCommand(DesktopAnimation::kScMinimize));
    EXPECT_FALSE(w.OnSystemCommand(0xF010)); // move: default handling
    EXPECT_FALSE(w.OnSystemCommand(0xF021));
    w.setWindowState(Qt::WindowMinimized);
    // Lets the event loop deliver the state change, so the widget has a chance to undo it before
    // the checks.
    QTest::qWait(50);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(DesktopAni, StopAsksFirstAndCancelKeepsItRunning) {
    test::AnsweringDialogs cancel(DialogResult::kCancel);
    SetDialogs(&cancel);
    DesktopAnimation w(ReferenceProfile(), StartedWith("startani=1"), options_);
    w.ShowOnDesktop();
    w.stopAction->trigger();
    ASSERT_EQ(cancel.asked.size(), 1u);
    EXPECT_EQ(cancel.asked[0].text, Texts().msgConfirmExit);
    EXPECT_EQ(cancel.asked[0].caption, Texts().msgConfirmExitCaption);
    EXPECT_EQ(cancel.asked[0].buttons, DialogButtons::kOkCancel);
    EXPECT_EQ(cancel.asked[0].icon, DialogIcon::kQuestion);
    EXPECT_TRUE(cancel.asked[0].style.negativeIsDefault) << "Cancel is the default answer";
    EXPECT_EQ(cancel.asked[0].style.owner, &w);
    EXPECT_EQ(ended_, 0);
    EXPECT_TRUE(w.isVisible());

    test::AnsweringDialogs ok(DialogResult::kOk);
    SetDialogs(&ok);
    w.stopAction->trigger();
    EXPECT_EQ(ended_, 1);
}

TEST_F(DesktopAni, DoubleClickStartsTheLauncherFromTheIniFile) {
    DesktopAnimation w(ReferenceProfile(), StartedWith("startani=1"), options_);
    w.ShowOnDesktop();
    EXPECT_EQ(w.AniSourcePath(), launcher_);
    QTest::mouseDClick(w.picture, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(test::WaitForRecord(dir_.File("record")), dir_.File("install") + "\n");
    fs::remove(dir_.File("record"));
    w.startGameAction->trigger();
    EXPECT_EQ(test::WaitForRecord(dir_.File("record")), dir_.File("install") + "\n");
}

TEST_F(DesktopAni, LogOnStartOfAnAutoStartBuildStartsTheLauncherAndRegistersAutorun) {
    BuildProfile p = AnimationBuild();
    DesktopAnimation w(p, StartedWith("autorun=1&noupdate=1&startani=1"), options_);
    EXPECT_EQ(test::WaitForRecord(dir_.File("record")), dir_.File("install") + "\n");
    // The entry starts the launcher the copy came from, never the copy in the temporary folder.
    EXPECT_EQ(ReadAutostartExec(p.autorunValueName), DesktopExecLine(AutorunArgv(p, launcher_)));
}

// The temporary folder emptied (a cleaner, a new profile): the log-on start, which runs the
// launcher itself with "startani=1", registers and starts the launcher that still exists.
TEST_F(DesktopAni, AutorunAfterTheTemporaryFolderIsEmptiedStartsTheStableProgram) {
    BuildProfile p = AnimationBuild();
    fs::remove_all(dir_.File("tmp"));
    fs::create_directories(dir_.File("tmp"));
    DesktopAnimationOptions fromLogOn = options_;
    fromLogOn.programPath = launcher_;
    DesktopAnimation w(p, StartedWith("autorun=1&noupdate=1&startani=1"), fromLogOn);
    EXPECT_EQ(test::WaitForRecord(dir_.File("record")), dir_.File("install") + "\n");
    std::optional<std::string> exec = ReadAutostartExec(p.autorunValueName);
    ASSERT_TRUE(exec);
    EXPECT_EQ(*exec, DesktopExecLine(AutorunArgv(p, launcher_)));
    EXPECT_TRUE(fs::exists(launcher_));
}

// An animation copy whose record names a launcher that is gone falls back to itself rather
// than registering a missing program.
TEST_F(DesktopAni, ARecordOfAMissingLauncherIsNotRegistered) {
    BuildProfile p = AnimationBuild();
    IniWriteString(dir_.File("tmp/fennic_ZorDesktopAniS5.exe.ini"), "setup", "srcpath",
                   dir_.File("gone/quorvane"));
    DesktopAnimationOptions fromLogOn = options_;
    fromLogOn.programPath = launcher_;
    DesktopAnimation w(p, StartedWith("startani=1&noupdate=1"), fromLogOn);
    EXPECT_EQ(w.AniSourcePath(), launcher_);
    EXPECT_EQ(ReadAutostartExec(p.autorunValueName), DesktopExecLine(AutorunArgv(p, launcher_)));
}

TEST_F(DesktopAni, OtherStartsShowOnlyTheAnimation) {
    BuildProfile noAutoStart = AnimationBuild();
    noAutoStart.aniAutoStartGame = false;
    DesktopAnimation a(noAutoStart, StartedWith("autorun=1&noupdate=1&startani=1"), options_);
    DesktopAnimation b(AnimationBuild(), StartedWith("startani=1&noupdate=1"), options_);
    EXPECT_EQ(test::WaitForRecord(dir_.File("record"), 1), "");
    // The reference build registers nothing.
    fs::remove_all(dir_.File("config"));
    DesktopAnimation c(ReferenceProfile(), StartedWith("autorun=1&noupdate=1&startani=1"), options_);
    EXPECT_FALSE(fs::exists(dir_.File("config")));
}

TEST_F(DesktopAni, ASecondAnimationStartEndsAtOnceWhileOneRuns) {
    BuildProfile p = AnimationBuild();
    RuntimeValues second = StartedWith("startani=1&noupdate=1");
    EXPECT_FALSE(WindowClassExists(kDesktopAnimationClassName));
    EXPECT_EQ(DecideRunWay(p, second, WindowClassExists(kDesktopAnimationClassName)), RunWay::kAnimationOnly);
    {
        DesktopAnimation running(p, StartedWith("startani=1&noupdate=1"), options_);
        EXPECT_TRUE(running.HoldsWindowClass());
        EXPECT_TRUE(WindowClassExists(kDesktopAnimationClassName));
        EXPECT_EQ(DecideRunWay(p, second, WindowClassExists(kDesktopAnimationClassName)),
                  RunWay::kAnimationDuplicate);
        EXPECT_FALSE(ShouldStartDesktopAni(p, WindowClassExists(kDesktopAnimationClassName)));
        WindowClassRegistration duplicate(kDesktopAnimationClassName);
        EXPECT_FALSE(duplicate.Registered());
    }
    EXPECT_FALSE(WindowClassExists(kDesktopAnimationClassName));
    EXPECT_TRUE(ShouldStartDesktopAni(p, WindowClassExists(kDesktopAnimationClassName)));
}

TEST_F(DesktopAni, ASocketLeftByACrashedAnimationIsTakenOver) {
    std::string name = WindowClassSocketName(kDesktopAnimationClassName);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", name.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd); // bound, never listening, file left behind
    ASSERT_TRUE(fs::exists(name));
    EXPECT_FALSE(WindowClassExists(kDesktopAnimationClassName));
    WindowClassRegistration taken(kDesktopAnimationClassName);
    EXPECT_TRUE(taken.Registered());
    EXPECT_TRUE(WindowClassExists(kDesktopAnimationClassName));
}

} // namespace
} // namespace quorvane
