/*
 * Builds real background windows on the test application and checks their size, painted alpha,
 * load failures and preloading, and how a second, login window is kept on top of them. The base
 * fixture routes message boxes into a recording object, so a failed load shows up as a text in a
 * list. The derived fixture pairs a background with a plain login widget and counts placement
 * requests. Window moves may arrive through the event loop, so those tests poll for a position
 * instead of reading it at once.
 */
#include "platform/dialogs.h"
#include "qt_test_app.h"
#include "skin/background_window.h"
#include "skin/layered_rules.h"
#include "skin/picture_preload.h"
#include "support/answering_dialogs.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

class BackgroundWindowTest : public ::testing::Test {
protected:
    // The application object has to exist before a test body constructs its first widget.
    void SetUp() override {
        test::TestApp();
        SetDialogs(&dialogs_);
    }
    // Withdraws the pointer before dialogs_ dies with the fixture; windows local to a test body
    // are already gone by then.
    void TearDown() override { SetDialogs(nullptr); }
    test::AnsweringDialogs dialogs_;
};

TEST_F(BackgroundWindowTest, LoadsTheShippedPictureAndTakesItsSize) {
    BackgroundWindow bg;
    // An empty list means that loading raised no message box.
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_EQ(bg.size(), QSize(1199, 703));
    EXPECT_EQ(bg.Content().size(), QSize(1199, 703));
    EXPECT_EQ(bg.GetConstantOpacity(), 255);
    EXPECT_TRUE(bg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(bg.testAttribute(Qt::WA_TranslucentBackground));
}

// What the window really paints: transparent outside the panel, a soft partly transparent
// shadow at its edge, and the opaque dark frame where the login browser sits.
TEST_F(BackgroundWindowTest, PaintsThePictureWithPerPixelAlpha) {
    BackgroundWindow bg;
    bg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bg));
    const QImage shot = bg.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.size(), QSize(1199, 703));

    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shot.pixel(1198, 0)), 0);
    EXPECT_EQ(qAlpha(shot.pixel(1198, 702)), 0);

    // The middle of an 847 x 487 area whose corner is at (299, 189), which is pixel (722, 432).
    const QRgb frame = shot.pixel(299 + 847 / 2, 189 + 487 / 2);
    EXPECT_EQ(qAlpha(frame), 255);
    // The three channels together stay below 120, so they average less than 40.
    EXPECT_LT(qRed(frame) + qGreen(frame) + qBlue(frame), 3 * 40) << "the browser frame is dark";

    bool softEdge = false;
    // Walks down column 600 through the last 13 rows and stops at the first alpha strictly between
    // 0 and 255.
    for (int y = 690; y < 703 && !softEdge; ++y) {
        const int a = qAlpha(shot.pixel(600, y));
        softEdge = a > 0 && a < 255;
    }
    EXPECT_TRUE(softEdge) << "the shadow below the panel is partly transparent";
}

TEST_F(BackgroundWindowTest, ConstantOpacityScalesEveryPixel) {
    BackgroundWindow bg;
    ASSERT_TRUE(bg.DrawLayered(QStringLiteral("dlqbg"), BackgroundWindow::kPictureKind, 50));
    // 50 percent of 255 is 127.5, and the half goes to the even neighbour, 128.
    EXPECT_EQ(bg.GetConstantOpacity(), 128);
    bg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bg));
    const QImage shot = bg.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // This pixel is opaque in the picture, so scaling leaves about 128; one step either way allows
    // for rounding in painting and conversion. A pixel of alpha 0 stays 0 at any opacity.
    EXPECT_NEAR(qAlpha(shot.pixel(700, 400)), 128, 1);
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
}

TEST_F(BackgroundWindowTest, EachLoadFailureNamesItsStepAndKeepsTheDesignSize) {
    struct Case {
        const char* label;
        // The file name is appended to dir without a separator, so the path handed in has to end
        // with one.
        void (*prepare)(const std::string& dir);
        const char* message;
    };
    // The cases fail at successively later steps: nothing there, something there that can't be
    // read as a file, then bytes that are read but make no picture. An empty file opens normally,
    // so it counts as an image error and not a stream error.
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "dlqbg :load error!"},
        {"unreadable (a directory)",
         [](const std::string& d) { QDir().mkpath(QString::fromStdString(d + "dlqbg.png")); },
         "dlqbg :stream load error!"},
        {"corrupt",
         [](const std::string& d) { test::WriteFile(d + "dlqbg.png", "\x89PNG\r\n\x1a\n garbage"); },
         "dlqbg :image load error!"},
        {"empty", [](const std::string& d) { test::WriteFile(d + "dlqbg.png", ""); },
         "dlqbg :image load error!"},
    };
    // A start-up preload of the same picture fails the same way and leaves the messages
    // to the window.
    for (bool preloaded : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (preloaded ? ", preloaded" : ""));
            test::TempDir dir;
            c.prepare(dir.Path());
            const QString root = QString::fromStdString(dir.Path());
            // The recorder is shared by all eight runs, so texts of the previous run would spoil
            // the exact comparison below.
            dialogs_.asked.clear();

            // Declared outside the if so that the preload is still alive while the window is
            // constructed, and after dir so that it is destroyed before the directory.
            std::optional<PicturePreload> preload;
            if (preloaded)
                preload.emplace(BackgroundWindow::PicturePath(root));
            BackgroundWindow bg(nullptr, root);
            // Comparing the whole list also proves that the message comes once, even when both the
            // preload and the window met the failure.
            EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{c.message});
            EXPECT_EQ(bg.size(), QSize(967, 599));
            EXPECT_TRUE(bg.Content().isNull());
        }
}

TEST_F(BackgroundWindowTest, TakesAPreloadedPictureOnceWithTheSamePixels) {
    // Constructed before any preload exists, so its picture comes from the window's own load and
    // serves as the reference.
    BackgroundWindow direct;
    PicturePreload preload(BackgroundWindow::PicturePath());
    BackgroundWindow first;
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_EQ(first.Content(), direct.Content());
    EXPECT_FALSE(TakePreloadedPicture(BackgroundWindow::PicturePath())) << "a preload is handed out once";
    // A preload of another picture is not mistaken for the background.
    PicturePreload other(QStringLiteral(":/skin/closeup.png"));
    // Only the preload of the other picture is pending here, so this window has to load the
    // background itself.
    BackgroundWindow second;
    EXPECT_EQ(second.Content(), direct.Content());
}

TEST_F(BackgroundWindowTest, AFailedReloadKeepsThePictureShown) {
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.Path());
    // A private copy is needed because the test deletes the file after the window has loaded it.
    ASSERT_TRUE(QFile::copy(BackgroundWindow::PicturePath(), BackgroundWindow::PicturePath(root)));
    BackgroundWindow bg(nullptr, root);
    ASSERT_TRUE(QFile::remove(BackgroundWindow::PicturePath(root)));
    EXPECT_FALSE(bg.DrawLayered(QStringLiteral("dlqbg"), BackgroundWindow::kPictureKind, 100));
    EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{"dlqbg :load error!"});
    // Still the size of the first picture, not empty as after a failed first load.
    EXPECT_EQ(bg.Content().size(), QSize(1199, 703));
}

// Pairs a background with a frameless top-level login widget of the same size. With no frame,
// pos() is also the corner of the content, so the two positions can be compared directly.
class FollowingLogin : public BackgroundWindowTest {
protected:
    void SetUp() override {
        BackgroundWindowTest::SetUp();
        login_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        login_->resize(1199, 703);
        bg_ = std::make_unique<BackgroundWindow>();
        bg_->SetFollowingWindow(login_.get());
        // The handler activates the background again from inside the request, which is what could
        // make activation and placement trigger each other endlessly.
        QObject::connect(bg_.get(), &BackgroundWindow::placementRequested, bg_.get(), [this] {
            ++placed_;
            bg_->activateWindow(); // as the real rule does
        });
    }
    void TearDown() override {
        // The background was given a raw pointer to the login widget, so it goes first.
        bg_.reset();
        login_.reset();
        BackgroundWindowTest::TearDown();
    }
    std::unique_ptr<QWidget> login_;
    std::unique_ptr<BackgroundWindow> bg_;
    int placed_ = 0;
};

TEST_F(FollowingLogin, ShowingBringsTheLoginWindowOntoTheBackground) {
    // The two start at different places, so the equal positions at the end can only come from
    // showing the background.
    login_->move(3, 4);
    bg_->move(120, 80);
    EXPECT_FALSE(login_->isVisible());
    bg_->show();
    // Checked without running the event loop, so the login window has to be shown and placed
    // before show() returns.
    EXPECT_TRUE(login_->isVisible());
    EXPECT_EQ(login_->pos(), QPoint(120, 80));
}

TEST_F(FollowingLogin, MovesOfEitherWindowKeepTheLoginWindowOnTheBackground) {
    // gtest waits: a failing QTRY_COMPARE outside a QTest run fails no gtest test.
    const auto loginAt = [this](QPoint p) {
        return test::WaitUntil([&] { return login_->pos() == p; }, 2000);
    };
    bg_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bg_.get()));
    bg_->move(200, 150);
    EXPECT_TRUE(loginAt(QPoint(200, 150)));
    QTest::qWait(100); // the background's own move has settled: nothing else moves the login window

    login_->move(7, 9); // placed by other code
    EXPECT_TRUE(loginAt(QPoint(200, 150))) << "left at " << login_->pos().x() << "," << login_->pos().y();
}

TEST_F(FollowingLogin, AHiddenBackgroundLeavesTheLoginWindowAlone) {
    bg_->show();
    bg_->move(200, 150);
    // Proves that following worked while the background was visible; otherwise the unchanged
    // position at the end would show nothing.
    EXPECT_TRUE(test::WaitUntil([&] { return login_->pos() == QPoint(200, 150); }, 2000));
    bg_->hide();
    login_->move(7, 9);
    // Even this direct call must leave the login window at (7, 9) while the background is hidden.
    bg_->FollowBackground(true);
    QTest::qWait(60); // the event loop runs a while
    EXPECT_EQ(login_->pos(), QPoint(7, 9));
}

TEST_F(FollowingLogin, AnyMouseButtonDragsTheBackgroundAndTheLoginFollows) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button);
        bg_->show();
        // Returns the window to the same start for each button, since the previous round left it
        // at (150, 130).
        bg_->move(100, 100);
        EXPECT_TRUE(test::WaitUntil([&] { return bg_->pos() == QPoint(100, 100); }, 2000));
        const QPoint start = bg_->pos();

        // With the window at (100, 100) the press lands at global (500, 400). The drag goes to
        // (550, 430), so the window should end at (150, 130).
        const QPointF local(400, 300);
        const QPointF global = QPointF(start) + local;
        QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
        QApplication::sendEvent(bg_.get(), &press);
        // A move event names no causing button; the held one appears only in the set of pressed
        // buttons. The local point stays the same, so the distance can be read only from the
        // global position.
        QMouseEvent drag(QEvent::MouseMove, local, global + QPointF(50, 30), Qt::NoButton, button,
                         Qt::NoModifier);
        QApplication::sendEvent(bg_.get(), &drag);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPointF(50, 30), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(bg_.get(), &release);

        EXPECT_TRUE(test::WaitUntil([&] { return bg_->pos() == start + QPoint(50, 30); }, 2000));
        EXPECT_TRUE(test::WaitUntil([&] { return login_->pos() == start + QPoint(50, 30); }, 2000));

        // Released: further movement no longer drags.
        QMouseEvent hover(QEvent::MouseMove, local, global + QPointF(90, 90), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        // If the drag were still on, this would carry the window to 90, 90 from its start instead
        // of 50, 30.
        QApplication::sendEvent(bg_.get(), &hover);
        QTest::qWait(20);
        EXPECT_EQ(bg_->pos(), start + QPoint(50, 30));
    }
}

TEST_F(FollowingLogin, ActivationPlacesTheLoginWindowsOnce) {
    bg_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bg_.get()));
    bg_->activateWindow();
    EXPECT_TRUE(test::WaitUntil([&] { return placed_ >= 1; }, 2000));
    QTest::qWait(50);
    // The counter isn't reset after show(), so a request raised by showing counts as well. A
    // feedback loop would go on counting during the wait above.
    EXPECT_LE(placed_, 2) << "placing the windows must not feed back into itself";
}

} // namespace
} // namespace quorvane
