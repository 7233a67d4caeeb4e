#include "app/hotkey_event.h"
#include "game_window_fixture.h"
#include "platform/shell_open.h"

#include <QKeyEvent>

namespace quorvane::test {
namespace {

class FilterTest : public FilteredGameWindowFixture {
protected:
    // The search resumes one character after the last hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    void HotKey(int key) {
        // postEvent takes ownership, hence the heap object; running the event loop right after
        // delivers it before the caller checks anything.
        QCoreApplication::postEvent(qApp, new HotKeyEvent(key));
        QCoreApplication::processEvents();
    }
};

class UrlRecorder : public ShellOpener {
public:
    std::vector<std::string> urls;
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool OpenPath(const std::string&) override { return true; }
};

TEST_F(FilterTest, F9HidesAndShowsTheGameNeverInTheAirClient) {
    ShowGame("/game.html");
    HotKey(Qt::Key_F9);
    EXPECT_FALSE(game_->isVisible());
    EXPECT_FALSE(windows_.login.isVisible());
    HotKey(Qt::Key_F8);
    EXPECT_FALSE(game_->isVisible());
    HotKey(Qt::Key_F9);
    EXPECT_TRUE(game_->isVisible());
    EXPECT_FALSE(windows_.login.isVisible());
    EXPECT_EQ(windows_.placed, 1);

    StartUpProfile().clientMode = 6;
    HotKey(Qt::Key_F9);
    EXPECT_TRUE(game_->isVisible());
}

TEST_F(FilterTest, F5ReloadsTheLoginPageOnceAndOnlyWhileItIsInFront) {
    windows_.loginView = std::make_unique<BrowserView>(&windows_.login);
    windows_.login.show();
    // a plain child ignores the key, so Qt hands the same press on to the login window
    QWidget child(&windows_.login);
    child.show();
    QTest::keyClick(&child, Qt::Key_F5);
    EXPECT_EQ(windows_.loginWebs, std::vector<std::string>{Profile().portalUrl});
    EXPECT_EQ(Count(LogText(), "F5 reload login_url!!!"), 1);

    // a press the program sends itself (the browser returning a key its page did not use)
    QKeyEvent resent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(&windows_.login, &resent);
    EXPECT_EQ(windows_.loginWebs.size(), 1u);

    game_->show();
    QTest::keyClick(&child, Qt::Key_F5);
    EXPECT_EQ(windows_.loginWebs.size(), 1u);
    game_->hide();
    windows_.Handle(GameRequest{requests::GameBooted{""}}); // a game runs
    QTest::keyClick(&child, Qt::Key_F5);
    EXPECT_EQ(windows_.loginWebs.size(), 1u);
}

TEST_F(FilterTest, F12OpensThePortalOnlyInDebugMode) {
    UrlRecorder rec;
    SetShellOpener(&rec);
    windows_.login.show();
    QTest::keyClick(&windows_.login, Qt::Key_F12);
    EXPECT_TRUE(rec.urls.empty());
    windows_.Handle(LauncherRequest{requests::ToggleDebugMode{}});
    QTest::keyClick(&windows_.login, Qt::Key_F12);
    EXPECT_EQ(rec.urls, std::vector<std::string>{Profile().portalUrl});
    SetShellOpener(nullptr);
}

TEST_F(FilterTest, KeysReachThePageExactlyOnce) {
    site_.Page("/keys.html", R"(<html><body><input id="a"><input id="b"><script>
        var keys = [], enters = 0;
        document.addEventListener('keydown', function (e) { keys.push(e.key); }, true);
        document.getElementById('a').addEventListener('keydown', function (e) {
            if (e.key === 'Enter') enters++;
        });
        </script></body></html>)");
    windows_.login.show(); // F5 and F12 are watched while the game is played
    ShowGame("/keys.html");
    BrowserView* browser = game_->GameBrowser();
    game_->activateWindow();
    game_->FocusGameDocument();
    ASSERT_TRUE(WaitUntil([&] {
        return Eval(browser, "document.getElementById('a').focus(); document.hasFocus() && "
                             "document.activeElement.id === 'a'")
            .toBool();
    }));
    QWidget* page = browser->focusProxy() ? browser->focusProxy() : browser;
    auto value = [&] { return Eval(browser, "document.getElementById('a').value").toString(); };
    auto expectValue = [&](const QString& v) {
        EXPECT_TRUE(WaitUntil([&] { return value() == v; }, 5000))
            << v.toStdString() << " got " << value().toStdString();
    };

    // The offscreen engine drops the first keys after the page gains focus: type until one
    // arrives, then start from an empty field.
    ASSERT_TRUE(WaitUntil([&] {
        QTest::keyClick(page, Qt::Key_Z);
        QTest::qWait(100);
        return !value().isEmpty();
    }));
    Eval(browser, "document.getElementById('a').value = ''; keys = []; 1");

    QTest::keyClicks(page, "abc");
    expectValue("abc");
    QTest::keyClick(page, Qt::Key_Backspace);
    expectValue("ab");
    QTest::keyClick(page, Qt::Key_Left);
    QTest::keyClicks(page, "X");
    expectValue("aXb");
    QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_End);
    QTest::keyClick(page, Qt::Key_V, Qt::ControlModifier);
    expectValue("aXbaXb");
    QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_X, Qt::ControlModifier);
    expectValue("");
    QTest::keyClick(page, Qt::Key_V, Qt::ControlModifier);
    expectValue("aXbaXb");
    QTest::keyClick(page, Qt::Key_Enter);
    QTest::keyClick(page, Qt::Key_Escape);
    QTest::keyClick(page, Qt::Key_Up);
    QTest::keyClick(page, Qt::Key_Down);
    QTest::keyClick(page, Qt::Key_Right);
    QTest::keyClick(page, Qt::Key_Tab);
    ASSERT_TRUE(
        WaitUntil([&] { return Eval(browser, "document.activeElement.id").toString() == "b"; }, 5000));
    EXPECT_EQ(Eval(browser, "enters").toInt(), 1);
    EXPECT_EQ(value(), QString("aXbaXb"));
    const QString keys = Eval(browser, "keys.join(' ')").toString();
    EXPECT_EQ(keys.toStdString(),
              "a b c Backspace ArrowLeft X Control a Control c End Control v Control a Control x "
              "Control v Enter Escape ArrowUp ArrowDown ArrowRight Tab");
    // the game page is in front: F5 leaves the portal alone
    QTest::keyClick(page, Qt::Key_F5);
    QTest::qWait(100);
    EXPECT_TRUE(windows_.loginWebs.empty());
}

} // namespace
} // namespace quorvane::test

namespace quorvane::test {
namespace {

class Throwing : public QObject {
public:
    int seen = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            // Counted before the throw, so `seen` tells that the handler ran even though it never
            // returns normally.
            ++seen;
            throw std::runtime_error("handler failed");
        }
        return QObject::event(e);
    }
};

TEST(SilentApplicationTest, AnExceptionInAHandlerIsDroppedAndTheProgramGoesOn) {
    Throwing t;
    QEvent e(QEvent::User);
    // A dropped exception makes the event count as not handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&t, &e));
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    // Throws an int, so dropping only std::exception types would not be enough. The queued call
    // does not arrive as a User event, which leaves `seen` at 2: one sent and one posted.
    QMetaObject::invokeMethod(
        &t, [] { throw 42; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.seen, 2);
}

} // namespace
} // namespace quorvane::test
