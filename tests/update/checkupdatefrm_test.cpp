// The progress window once for real: a download whose question is answered with Cancel
// re-enables the login window, and the copy then happens at shutdown without restart.
#include "base/message_texts.h"
#include "platform/dialogs.h"
#include "update/CrcCode.h"
#include "update/checkupdatefrm.h"
#include "update/self_checksum.h"
#include "update/update_lifecycle.h"
#include "update/update_state.h"
#include "update_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

// QApplication keeps references to argc and argv for its whole life, so both are static. The
// object is made once, shared by the tests and never deleted.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_update_gui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Answers each question with Cancel and notes, at that very moment, whether the two windows were
// enabled and visible. Both pointers must be set before a question can come, since ask() uses them
// without a check.
struct AnsweringDialogs : Dialogs {
    QWidget* login = nullptr;
    QWidget* window = nullptr;
    std::vector<std::string> texts;
    bool loginEnabledAtQuestion = true;
    bool windowVisibleAtQuestion = false;
    DialogResult ask(const std::string& text, const std::string&, DialogButtons, DialogIcon) override {
        texts.push_back(text);
        loginEnabledAtQuestion = login->isEnabled();
        windowVisibleAtQuestion = window->isVisible();
        return DialogResult::Cancel;
    }
};

class ProgressWindow : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        App();
    }
    // The worker goes first, while the dialogs it may lead to are still installed; the fixture's
    // own clean-up comes last.
    void TearDown() override {
        FreeUpdateWorker();
        setDialogs(nullptr);
        UpdateFixture::TearDown();
    }
    // Runs the event loop until the window's timer has stopped for good.
    static bool PollUntilDone(Tcheckupdate& w, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // The window's timer fires only while events are processed, so the test thread has to
            // pump them itself; the 20 is a limit in milliseconds for one round.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!w.tmr1->isActive())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

TEST_F(ProgressWindow, CancelAtTheQuestionLeavesTheCopyForShutdown) {
    std::string payload(300000, 'p');
    std::uint32_t value = 0;
    CrcOfBuffer(payload.data(), payload.size(), value);
    LocalServer server;
    server.Serve("/new.exe", payload);
    // The served text has four fields: version, checksum, restart mode and download address. The
    // checksum must be that of the payload, or the download would not get as far as the question.
    server.Serve("/v.html", "2.0.0|" + ChecksumText(value) + "|0|" + server.Url("/new.exe"));

    QWidget login;
    login.setGeometry(200, 100, 800, 600);
    auto* lblVer = new QLabel(&login);
    lblVer->setObjectName("lblVer");
    login.show();
    Tcheckupdate window;
    window.setLoginWindow(&login);
    AnsweringDialogs answers;
    answers.login = &login;
    answers.window = &window;
    setDialogs(&answers);

    // Settings and paths are loaded before the worker is created.
    initloaclparam();
    UpdateSettings settings;
    settings.stallTimeoutSeconds = 5;
    CreateUpdateWorker(server.Url("/v.html"), 1, tmp + "aa_1.zor_test.fennic.tmp", true, settings);
    window.tmr1->setInterval(50); // the same ticks, sooner
    window.startPolling();
    // One round of events before the worker starts, so that the label still shows the text of the
    // checking stage.
    QApplication::processEvents();
    EXPECT_EQ(window.lbl1->text().toStdString(), Texts().MsgCheckUpdate);
    StartUpdateWorkerAtFirstShow(true);
    ASSERT_TRUE(PollUntilDone(window, 20s));

    // The state stays at the question after Cancel: the answer ends the polling but leaves the
    // update pending.
    EXPECT_EQ(UpdateWorkerState(), kUpdateAskRunNew);
    ASSERT_EQ(answers.texts.size(), 1u);
    // The login window is disabled while the question is open and enabled again once it is
    // answered; the progress window goes the other way, from visible to hidden.
    EXPECT_FALSE(answers.loginEnabledAtQuestion);
    EXPECT_TRUE(answers.windowVisibleAtQuestion);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.pb1->value(), window.pb1->maximum());
    EXPECT_TRUE(UpdateVars().CopyPending);
    EXPECT_NE(LogText().find("UpdateSelfThread.Start"), std::string::npos);

    // Shutdown: free the worker, then the pending copy runs without restart.
    ReplaceActions actions;
    // No pause and no real process: the replaced actions record what would be started and count
    // the calls that would end the program, so the test itself survives the shutdown path.
    actions.pauseBeforeStartMs = 0;
    std::vector<std::string> args;
    int ended = 0;
    actions.startDetached = [&](const std::string&, const std::vector<std::string>& a, const std::string&) {
        args = a;
        return 99L;
    };
    actions.endProcess = [&](int) { ++ended; };
    SetReplaceActions(&actions);
    // The same order as at a real shutdown: the worker is freed before the copy starts, and
    // CopyPending outlives it.
    FreeUpdateWorker();
    doCopyOnExit();
    EXPECT_EQ(ended, 1);
    ASSERT_FALSE(args.empty());
    // Argument 0 is the script, here in its form without restart, and argument 4 is the downloaded
    // file, which must still hold the whole payload.
    EXPECT_EQ(ReadFile(args[0]), PosixReplaceScript(false));
    EXPECT_EQ(args[4], tmp + "aa_1.zor_test.fennic.tmp");
    EXPECT_EQ(ReadFile(args[4]), payload);
}

TEST_F(ProgressWindow, UpdatingOffShowsTheVersionAndNeverAppears) {
    QWidget login;
    new QLabel(QStringLiteral("other"), &login);
    // This label has no object name, and another label comes before it, so the window has to pick
    // it out by its "ver:" text.
    auto* lblVer = new QLabel(QStringLiteral("ver:1.0.0.0"), &login); // found by its text
    Tcheckupdate window;
    window.setLoginWindow(&login);
    initloaclparam();
    // With updating off the address is never needed, so nothing has to listen there.
    CreateUpdateWorker("http://127.0.0.1:9/unused", 1, tmp + "aa_2.zor_test.fennic.tmp", false);
    StartUpdateWorkerAtFirstShow(false);
    window.tmr1->setInterval(10);
    window.startPolling();
    ASSERT_TRUE(PollUntilDone(window, 5s));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(lblVer->text().toStdString(), "ver:" + CurrentLauncherVersion());
    EXPECT_EQ(window.lbl1->text().toStdString(), Texts().MsgAlreadyLatest);
    // A run with updating off writes no state file.
    EXPECT_FALSE(Exists(ParamPath()));
}

} // namespace
} // namespace quorvane::testing
