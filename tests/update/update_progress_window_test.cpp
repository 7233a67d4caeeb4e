// The progress window once for real: a download whose question is answered with Cancel
// re-enables the login window, and the copy then happens at shutdown without restart.
#include "base/build_profile.h"
#include "base/message_texts.h"
#include "base/text_format.h"
#include "platform/dialogs.h"
#include "signing/sha256_hex.h"
#include "support/answering_dialogs.h"
#include "support/listing_signatures.h"
#include "update/crc32.h"
#include "update/release_listing.h"
#include "update/update_lifecycle.h"
#include "update/update_progress_window.h"
#include "update/update_state.h"
#include "update_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Answers Cancel unless told, and notes at the question whether the login window was still
// enabled and the progress window shown.
struct WatchingDialogs : AnsweringDialogs {
    WatchingDialogs() : AnsweringDialogs(DialogResult::kCancel) {}

    QWidget* login = nullptr;
    QWidget* window = nullptr;
    bool loginEnabledAtQuestion = true;
    bool windowVisibleAtQuestion = false;

    DialogResult AskStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                           DialogIcon icon, const DialogStyle& style) override {
        loginEnabledAtQuestion = login->isEnabled();
        windowVisibleAtQuestion = window->isVisible();
        return AnsweringDialogs::AskStyled(text, caption, buttons, icon, style);
    }
};

class ProgressWindow : public UpdateFixture {
protected:
    void SetUp() override { UpdateFixture::SetUp(); }
    void TearDown() override {
        SetDialogs(nullptr);
        UpdateFixture::TearDown();
    }
    // Runs the event loop until the window's timer has stopped for good.
    static bool PollUntilDone(UpdateProgressWindow& w, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!w.PollTimer()->isActive())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

TEST_F(ProgressWindow, CancelAtTheQuestionLeavesTheCopyForShutdown) {
    std::string payload(300000, 'p');
    LocalHttpServer server;
    server.Serve("/new.exe", payload);
    server.Serve("/v.html", "2.0.0|" + CrcText(payload) + "|0|" + server.Url("/new.exe"));

    QWidget login;
    login.setGeometry(200, 100, 800, 600);
    auto* versionLabel = new QLabel(QStringLiteral("ver:1.0.0.0"), &login);
    login.show();

    UpdateSettings settings;
    settings.updatePublicKey.clear(); // unsigned: this test is about the window
    settings.stallTimeoutSeconds = 5;
    std::unique_ptr<UpdateWorker> worker = MakeUpdateWorker(
        server.Url("/v.html"), 1, tmp_ + "aa_1.zor_test.fennic.tmp", true, LoadUpdateState(), settings);
    UpdateProgressWindow window(*worker);
    window.SetLoginWindow(&login);
    window.SetVersionLabel(versionLabel);
    WatchingDialogs answers;
    answers.login = &login;
    answers.window = &window;
    SetDialogs(&answers);

    window.PollTimer()->setInterval(50); // the same ticks, sooner
    window.StartPolling();
    QApplication::processEvents();
    EXPECT_EQ(window.StatusLabel()->text().toStdString(), Texts().msgCheckUpdate);
    StartUpdateWorkerAtFirstShow(*worker, true);
    ASSERT_TRUE(PollUntilDone(window, 20s));

    EXPECT_EQ(worker->state, kUpdateAskRunNew);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_FALSE(answers.loginEnabledAtQuestion);
    EXPECT_TRUE(answers.windowVisibleAtQuestion);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.ProgressBar()->value(), window.ProgressBar()->maximum());
    EXPECT_EQ(versionLabel->text().toStdString(), "ver:1.0.0.0"); // only a passed check shows it
    EXPECT_NE(LogText().find("UpdateSelfThread.Start"), std::string::npos);

    // Shutdown: free the worker, then the pending copy runs without restart.
    ReplaceActions actions;
    actions.pauseBeforeStartMs = 0;
    std::vector<std::string> args;
    int ended = 0;
    actions.startDetached = [&](const std::string&, const std::vector<std::string>& a, const std::string&) {
        args = a;
        return 99L;
    };
    actions.endProcess = [&](int) { ++ended; };
    SetReplaceActions(&actions);
    ApplyPendingUpdateAtExit(FinishUpdateWorker(std::move(worker)));
    EXPECT_EQ(ended, 1);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(ReadFile(args[0]), PosixReplaceScript(false));
    EXPECT_EQ(args[4], tmp_ + "aa_1.zor_test.fennic.tmp");
    EXPECT_EQ(ReadFile(args[4]), payload);
}

// "Restart now": the window takes the update from the worker and replaces the program with
// restart at once; nothing is left for the shutdown.
TEST_F(ProgressWindow, OkAtTheQuestionAppliesTheUpdateNow) {
    std::string payload(5000, 'q');
    LocalHttpServer server;
    server.Serve("/new.exe", payload);
    server.Serve("/v.html", "2.0.0|" + CrcText(payload) + "|1|" + server.Url("/new.exe"));
    ReplaceActions actions;
    actions.pauseBeforeStartMs = 0;
    std::vector<std::string> args;
    int ended = 0;
    actions.startDetached = [&](const std::string&, const std::vector<std::string>& a, const std::string&) {
        args = a;
        return 98L;
    };
    actions.endProcess = [&](int) { ++ended; };
    SetReplaceActions(&actions);

    QWidget login;
    UpdateSettings settings;
    settings.updatePublicKey.clear();
    std::unique_ptr<UpdateWorker> worker = MakeUpdateWorker(
        server.Url("/v.html"), 2, tmp_ + "aa_3.zor_test.fennic.tmp", true, LoadUpdateState(), settings);
    UpdateProgressWindow window(*worker);
    window.SetLoginWindow(&login);
    WatchingDialogs answers;
    answers.login = &login;
    answers.window = &window;
    answers.answer = DialogResult::kOk;
    SetDialogs(&answers);
    window.PollTimer()->setInterval(10);
    window.StartPolling();
    StartUpdateWorkerAtFirstShow(*worker, true);
    ASSERT_TRUE(PollUntilDone(window, 20s));

    EXPECT_EQ(worker->state, kUpdateAskApplyNow);
    ASSERT_EQ(answers.asked.size(), 1u);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(ReadFile(args[0]), PosixReplaceScript(true));
    EXPECT_EQ(args[4], tmp_ + "aa_3.zor_test.fennic.tmp");
    EXPECT_GE(ended, 1);
    EXPECT_FALSE(worker->TakePendingUpdate()) << "taken by the window";
}

// A release that must be taken (critical here): the question offers OK alone and says why, and a
// question closed without OK applies the update all the same.
TEST_F(ProgressWindow, AnUpdateThatMustBeTakenCannotBeDeclined) {
    std::string payload(5000, 'm');
    LocalHttpServer server;
    server.Serve("/new.exe", payload);
    const std::string manifest = "2.0.0|" + CrcText(payload) + "|0|" + server.Url("/new.exe");
    server.Serve("/v.html", manifest);
    ReleaseListing listing;
    listing.version = "2.0.0";
    listing.manifestSha256 = signing::Sha256Hex(manifest);
    listing.shareSteps = 0; // halted for everyone else
    listing.critical = true;
    server.Serve("/release.ini", *ComposeReleaseListing(listing, nullptr));
    ReplaceActions actions;
    actions.pauseBeforeStartMs = 0;
    std::vector<std::string> args;
    actions.startDetached = [&](const std::string&, const std::vector<std::string>& a, const std::string&) {
        args = a;
        return 97L;
    };
    actions.endProcess = [](int) {};
    SetReplaceActions(&actions);

    QWidget login;
    UpdateSettings settings;
    settings.updatePublicKey.clear(); // unsigned: this test is about the question
    std::unique_ptr<UpdateWorker> worker = MakeUpdateWorker(
        server.Url("/v.html"), 1, tmp_ + "aa_5.zor_test.fennic.tmp", true, LoadUpdateState(), settings);
    UpdateProgressWindow window(*worker);
    window.SetLoginWindow(&login);
    WatchingDialogs answers;
    answers.login = &login;
    answers.window = &window;
    answers.answer = DialogResult::kCancel; // the dialog closed some other way than OK
    SetDialogs(&answers);
    window.PollTimer()->setInterval(10);
    window.StartPolling();
    StartUpdateWorkerAtFirstShow(*worker, true);
    ASSERT_TRUE(PollUntilDone(window, 20s));

    EXPECT_EQ(worker->state, kUpdateAskApplyNow); // the manifest's mode 0 would ask "run new?"
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].buttons, DialogButtons::kOk);
    EXPECT_EQ(answers.asked[0].text,
              FormatText(Texts().msgUpdateRequiredCriticalFormat, {Profile().titleFormat}));
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[4], tmp_ + "aa_5.zor_test.fennic.tmp");
    EXPECT_EQ(ReadFile(args[4]), payload);
}

TEST_F(ProgressWindow, UpdatingOffShowsTheVersionAndNeverAppears) {
    QWidget login;
    auto* versionLabel = new QLabel(QStringLiteral("ver:1.0.0.0"), &login);
    std::unique_ptr<UpdateWorker> worker = MakeUpdateWorker(
        "http://127.0.0.1:9/unused", 1, tmp_ + "aa_2.zor_test.fennic.tmp", false, LoadUpdateState());
    UpdateProgressWindow window(*worker);
    window.SetLoginWindow(&login);
    window.SetVersionLabel(versionLabel);
    StartUpdateWorkerAtFirstShow(*worker, false);
    window.PollTimer()->setInterval(10);
    window.StartPolling();
    ASSERT_TRUE(PollUntilDone(window, 5s));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(versionLabel->text().toStdString(), "ver:" + CurrentLauncherVersion());
    EXPECT_EQ(window.StatusLabel()->text().toStdString(), Texts().msgAlreadyLatest);
    EXPECT_FALSE(Exists(ParamPath()));
}

// A check that has refused a stale manifest for days tells the person once, in a notice of its
// own; the window itself never shows, and the login window stays usable. The next run is quiet.
TEST_F(ProgressWindow, StaleManifestRefusedForDaysIsToldOnce) {
    auto key = signing::PrivateKey::Generate();
    ASSERT_TRUE(key);
    LocalHttpServer server;
    const std::string manifest = "3.0.0|0badf00d|0|" + server.Url("/new.exe");
    server.Serve("/v.html", manifest);
    server.Serve("/v.html.sig",
                 test::ListingSignatureFromNow(*key, manifest, -40 * test::kDay, -10 * test::kDay));
    std::filesystem::create_directories(root_ + "home/.local/state/quorvane");
    IniWriteString(root_ + "home/.local/state/quorvane/update-trust.ini",
                   "launcher " + Profile().agentName + Profile().gameCode + " " + key->Public().Text(),
                   "stalesince", signing::ReleaseDateAt(signing::CurrentSeconds() - 3 * test::kDay));
    QWidget login;
    login.show();
    UpdateSettings settings;
    settings.updatePublicKey = key->Public().Text();
    for (std::size_t told : {1u, 0u}) {
        SCOPED_TRACE(told);
        std::unique_ptr<UpdateWorker> worker = MakeUpdateWorker(
            server.Url("/v.html"), 1, tmp_ + "aa_3.zor_test.fennic.tmp", true, LoadUpdateState(), settings);
        UpdateProgressWindow window(*worker);
        window.SetLoginWindow(&login);
        WatchingDialogs answers;
        answers.login = &login;
        answers.window = &window;
        SetDialogs(&answers);
        window.PollTimer()->setInterval(10);
        window.StartPolling();
        StartUpdateWorkerAtFirstShow(*worker, true);
        ASSERT_TRUE(PollUntilDone(window, 20s));
        EXPECT_EQ(worker->state, kUpdateFailedFinished);
        ASSERT_EQ(answers.asked.size(), told);
        if (told) {
            EXPECT_EQ(answers.asked[0].text, Texts().msgUpdateListingStale);
            EXPECT_TRUE(answers.loginEnabledAtQuestion);
            EXPECT_FALSE(answers.windowVisibleAtQuestion);
        }
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(login.isEnabled());
        SetDialogs(nullptr);
    }
}

} // namespace
} // namespace quorvane::test
