// The Flash check: the navigation decision as a table, then the handler on the real engine.
#include "answer_server.h"
#include "base/build_profile.h"
#include "base/message_texts.h"
#include "base/runtime_values.h"
#include "browser/browser_view.h"
#include "login/flash_check_handler.h"
#include "platform/dialogs.h"
#include "platform/qt_dialogs.h"
#include "platform/shell_open.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Records the prompt, the stacking calls and what would be opened, in order.
struct Recorder : Dialogs, ShellOpener {
    DialogResult answer = DialogResult::kOk;
    // Makes the styled question fail after it has been recorded.
    bool throwOnAsk = false;
    std::vector<std::string> events;
    std::vector<std::string> texts;
    std::vector<std::string> opened;
    bool messageBoxUp = false;
    // Runs while the question is "open" (a modal box runs the event loop meanwhile).
    std::function<void()> whileAsking;

    DialogResult Ask(const std::string&, const std::string&, DialogButtons, DialogIcon) override {
        ADD_FAILURE() << "the prompt is asked with its style";
        return DialogResult::kCancel;
    }
    DialogResult AskStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                           DialogIcon icon, const DialogStyle& style) override {
        EXPECT_TRUE(style.negativeIsDefault);
        EXPECT_TRUE(style.stayOnTop);
        events.push_back(std::string("ask up=") + (messageBoxUp ? "1" : "0"));
        texts.push_back(text);
        EXPECT_EQ(caption, "提示");
        EXPECT_EQ(buttons, DialogButtons::kOkCancel);
        EXPECT_EQ(icon, DialogIcon::kQuestion);
        if (throwOnAsk)
            throw std::runtime_error("no display");
        if (whileAsking)
            whileAsking();
        return answer;
    }
    bool OpenUrl(const std::string& url) override {
        events.push_back("open");
        opened.push_back(url);
        return true;
    }
    bool OpenPath(const std::string& path) override {
        events.push_back("open path " + path);
        return true;
    }
    void Place() { events.push_back(std::string("place up=") + (messageBoxUp ? "1" : "0")); }
};

class FlashCheck : public testing::Test {
protected:
    void SetUp() override {
        SetDialogs(&rec_);
        SetShellOpener(&rec_);
        settings_ = FlashCheckSettings::FromProgram();
        settings_.logPath = dir_.File("log.txt");
        settings_.placeLoginWindows = [this] { rec_.Place(); };
        settings_.messageBoxUp = [this](bool up) { rec_.messageBoxUp = up; };
    }
    void TearDown() override {
        SetDialogs(nullptr);
        SetShellOpener(nullptr);
        rec_.messageBoxUp = false;
    }

    test::TempDir dir_;
    Recorder rec_;
    FlashCheckSettings settings_;
};

const std::string kDownload =
    "http://cdn.example/flash/install.exe?fls_has=1&fls_v=11.2&fls_rv=WIN%2011,2,202,228";

TEST_F(FlashCheck, NavigationDecisions) {
    struct Case {
        const char* what;
        std::string url;
        DialogResult answer;
        bool cancelled;
        std::vector<std::string> events;
    };
    const std::vector<std::string> prompted = {"place up=1", "ask up=1", "place up=0"};
    const std::vector<std::string> promptedAndOpened = {"place up=1", "ask up=1", "open", "place up=0"};
    const std::vector<Case> cases = {
        {"empty address", "", DialogResult::kOk, false, {}},
        {"the check page",
         "http://h/checkflashver/zor_checkflashver.php?agent=x",
         DialogResult::kOk,
         false,
         {}},
        {"the page's own request", "http://h/js/checkflashver.php.js", DialogResult::kOk, false, {}},
        {"other letter case is another page", "http://h/CheckFlashVer.php", DialogResult::kCancel, true,
         prompted},
        {"download, OK", kDownload, DialogResult::kOk, true, promptedAndOpened},
        {"download, upper-case scheme, OK", "HTTPS://cdn.example/f.exe", DialogResult::kOk, true,
         promptedAndOpened},
        {"download, Cancel", kDownload, DialogResult::kCancel, true, prompted},
        {"file address, OK", "file:///usr/bin/xterm?fls_v=1", DialogResult::kOk, true, prompted},
        {"script address, OK", "javascript:alert(1)", DialogResult::kOk, true, prompted},
        {"program handler, OK", "steam://run/1", DialogResult::kOk, true, prompted},
    };
    for (const Case& c : cases) {
        rec_.events.clear();
        rec_.answer = c.answer;
        EXPECT_EQ(FlashCheckBeforeNavigate(c.url, settings_), c.cancelled) << c.what;
        EXPECT_EQ(rec_.events, c.events) << c.what;
        EXPECT_FALSE(rec_.messageBoxUp) << c.what;
    }
    EXPECT_EQ(rec_.opened, (std::vector<std::string>{kDownload, "HTTPS://cdn.example/f.exe"}));
    std::string log = test::ReadFile(settings_.logPath);
    EXPECT_NE(log.find("checkflashver url:" + kDownload + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("checkflashver url:\r\n"), std::string::npos);
    EXPECT_NE(log.find("checkflashver not opened:file:///usr/bin/xterm?fls_v=1\r\n"), std::string::npos);
}

TEST_F(FlashCheck, PromptText) {
    const std::string tail = "您当前flash版本为:";
    struct Case {
        std::string url;
        std::string ending;
    };
    const std::vector<Case> cases = {
        {kDownload, "11.2(WIN 11,2,202,228)"},
        {"http://h/d.exe?fls_has=0", "()"},
        {"http://h/d.exe", "()"},
        {"http://h/d.exe?fls_v=%s%d&fls_rv=a%20b%2C", "%s%d(a b%2C)"},
    };
    for (const Case& c : cases) {
        std::string text = FlashPromptText(Texts().msgFlashTooOld, c.url);
        EXPECT_EQ(text.substr(text.size() - tail.size() - c.ending.size()), tail + c.ending) << c.url;
    }
}

TEST_F(FlashCheck, EmptyMessageCancelsWithoutAsking) {
    settings_.promptTemplate.clear();
    EXPECT_TRUE(FlashCheckBeforeNavigate(kDownload, settings_));
    EXPECT_EQ(rec_.events, std::vector<std::string>{"place up=0"});
}

TEST_F(FlashCheck, FailingPromptStillClearsTheFlagAndRestacks) {
    rec_.throwOnAsk = true;
    EXPECT_THROW(FlashCheckBeforeNavigate(kDownload, settings_), std::runtime_error);
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"place up=1", "ask up=1", "place up=0"}));
    EXPECT_FALSE(rec_.messageBoxUp);
}

TEST(FlashPromptBox, EnterChoosesCancelAndTheBoxStaysOnTop) {
    bool onTop = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box->defaultButton()->click();
    });
    QtDialogs qt;
    DialogStyle style;
    style.negativeIsDefault = true;
    style.stayOnTop = true;
    EXPECT_EQ(qt.AskStyled("text", "提示", DialogButtons::kOkCancel, DialogIcon::kQuestion, style),
              DialogResult::kCancel);
    EXPECT_TRUE(onTop);
}

// The handler in a real browser on a local check page.
class FlashCheckEngine : public FlashCheck {
protected:
    static bool SpinUntil(const std::function<bool()>& condition) {
        return test::WaitUntil(condition, 20000);
    }
    static void Spin(int ms) { test::Spin(ms); }

    // Serves a check page that loads a frame of its own and then, like an outdated player's
    // check, navigates to `download`; runs the check and waits until it has asked.
    void RunCheck(const std::string& download) {
        server_.Answer("/checkflashver/zor_checkflashver.php",
                       "<html><body><iframe src='/checkflashver/checkflashver.php?frame=1'></iframe><script>"
                       "setTimeout(function(){ location.href = '" +
                           download + "'; }, 300);</script></body></html>",
                       "text/html");
        server_.Answer("/checkflashver/checkflashver.php", "<html><body>frame</body></html>", "text/html");
        server_.Answer("/download/flash.exe", "binary", "application/octet-stream");
        savedProfile_ = Profile();
        StartUpProfile().flashCheckUrl = server_.Url("/checkflashver/zor_checkflashver.php");
        StartUpProfile().updateLogPath = settings_.logPath;

        browser_ = std::make_unique<BrowserView>();
        browser_->show();
        ASSERT_NE(StartFlashCheck(
                      browser_.get(), [this] { rec_.Place(); }, [this](bool up) { rec_.messageBoxUp = up; }),
                  nullptr);
        EXPECT_EQ(browser_->geometry(), QRect(-100, -100, 0, 0));
        EXPECT_TRUE(browser_->Silent());
        if (!SpinUntil([&] { return !rec_.texts.empty(); })) {
            std::string seen;
            for (const std::string& r : server_.Requests())
                seen += r + "\n";
            FAIL() << "no prompt; requests:\n" << seen << "log:\n" << test::ReadFile(settings_.logPath);
        }
        Spin(300); // anything further would show up now
    }
    void TearDown() override {
        browser_.reset();
        StartUpProfile() = savedProfile_;
        FlashCheck::TearDown();
    }

    AnswerServer server_;
    BuildProfile savedProfile_;
    std::unique_ptr<BrowserView> browser_;
};

TEST_F(FlashCheckEngine, OutdatedPlayerOkOpensTheDownloadOnce) {
    std::string download = server_.Url("/download/flash.exe?fls_has=1&fls_v=11.2&fls_rv=WIN%2011,2,202,228");
    rec_.answer = DialogResult::kOk;
    RunCheck(download);
    ASSERT_EQ(rec_.texts.size(), 1u);
    const std::string ending = "11.2(WIN 11,2,202,228)";
    EXPECT_EQ(rec_.texts[0].substr(rec_.texts[0].size() - ending.size()), ending);
    ASSERT_EQ(rec_.opened.size(), 1u);
    EXPECT_NE(rec_.opened[0].find("/download/flash.exe?fls_has=1&fls_v=11.2"), std::string::npos);
    EXPECT_FALSE(rec_.messageBoxUp);

    std::vector<std::string> requests = server_.Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "/checkflashver/zor_checkflashver.php?agent=" + std::string("%E8%8B%87%E8%88%9F")),
              requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/checkflashver/checkflashver.php?frame=1"),
              requests.end());
    for (const std::string& r : requests)
        EXPECT_EQ(r.find("/download/"), std::string::npos) << "the download was not cancelled";
    EXPECT_NE(test::ReadFile(settings_.logPath).find("checkflashver url:" + server_.Url("/checkflashver/")),
              std::string::npos);
}

TEST_F(FlashCheckEngine, CancelDoesNothingMoreAndMissingVersionShowsEmptyParentheses) {
    rec_.answer = DialogResult::kCancel;
    RunCheck(server_.Url("/download/flash.exe?fls_has=0"));
    ASSERT_EQ(rec_.texts.size(), 1u);
    EXPECT_EQ(rec_.texts[0].substr(rec_.texts[0].size() - 3), ":()");
    EXPECT_TRUE(rec_.opened.empty());
    EXPECT_EQ(rec_.events.back(), "place up=0");
}

// The check has answered once its page has sat still for the quiet period: after the last of
// its own navigations, never while the download question is open, and once.
TEST_F(FlashCheckEngine, AnswersOnceItsPageHasSatStill) {
    // Longer than the engine's one-second alignment of an unseen page's timers, which holds up
    // the page's own 300 ms steps.
    constexpr int kQuiet = 1500;
    struct Case {
        const char* what;
        std::string script;
        bool asks;
    };
    const Case cases[] = {
        {"a current player: the page steps through two addresses of its own, then stays",
         "var n=(location.search.match(/step=/g)||[]).length;"
         "if(n<2)setTimeout(function(){location.href=location.href+'&step='+n;},300);",
         false},
        {"an outdated player: the question stays open longer than the quiet period",
         "setTimeout(function(){location.href='/download/flash.exe?fls_v=9.0';},300);", true},
    };
    savedProfile_ = Profile();
    StartUpProfile().flashCheckUrl = server_.Url("/checkflashver/zor_checkflashver.php");
    StartUpProfile().updateLogPath = settings_.logPath;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_.Answer("/checkflashver/zor_checkflashver.php",
                       "<html><body><script>" + c.script + "</script></body></html>", "text/html");
        rec_.texts.clear();
        QElapsedTimer clock;
        clock.start();
        qint64 lastDocument = -1, questionClosed = -1;
        std::vector<qint64> answered;
        bool answeredWhileAsking = false;
        rec_.answer = DialogResult::kCancel;
        rec_.whileAsking = [&] {
            const size_t before = answered.size();
            Spin(2 * kQuiet);
            answeredWhileAsking = answered.size() != before;
            questionClosed = clock.elapsed();
        };
        browser_ = std::make_unique<BrowserView>();
        int documents = 0;
        QObject::connect(browser_.get(), &BrowserView::DocumentComplete,
                         [&](const BrowserFrame& frame, const QString&) {
                             if (frame.IsTopLevel()) {
                                 ++documents;
                                 lastDocument = clock.elapsed();
                             }
                         });
        FlashCheckHandler* handler = StartFlashCheck(
            browser_.get(), [] {}, [](bool) {}, [&] { answered.push_back(clock.elapsed()); });
        ASSERT_NE(handler, nullptr);
        handler->SetQuietPeriod(kQuiet);

        ASSERT_TRUE(SpinUntil([&] { return !answered.empty(); }));
        Spin(kQuiet + 500);
        EXPECT_EQ(answered.size(), 1u);
        EXPECT_EQ(rec_.texts.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(documents, c.asks ? 1 : 3);
        EXPECT_FALSE(answeredWhileAsking);
        const qint64 stillSince = std::max(lastDocument, questionClosed);
        // The quiet timer is a coarse one, which Qt may fire up to 5 % early.
        EXPECT_GE(answered[0] - stillSince, kQuiet - kQuiet / 20 - 50)
            << "answered before the page sat still: " << answered[0] << " " << lastDocument << " "
            << questionClosed;
        browser_.reset();
        rec_.whileAsking = nullptr;
    }
}

} // namespace
} // namespace quorvane
