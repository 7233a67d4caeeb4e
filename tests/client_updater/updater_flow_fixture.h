/*
 * Drives a real UpdateFlow on a local event loop and records what it shows. Each Run builds a new
 * flow, while the scene, the view and the settings last for the whole test, so a second Run meets
 * the files the first one left and adds to the same recording. A test that wants a fresh recording
 * assigns an empty view first. Settings such as limits and the retry pause have to be changed
 * before Run, which hands them to the flow ahead of Start.
 */
#pragma once
// The update sequence run in-process until it starts the client or stops, with a window that records.
#include "client_updater/download_limits.h"
#include "client_updater/update_flow.h"
#include "tests/client_updater/updater_scene.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

using Stage = quorvane::updater::UpdateFlow::Stage;

class RecordingView : public quorvane::updater::UpdateView {
public:
    QString WindowTitle() const override { return title; }
    void SetWindowTitle(const QString& t) override { title = t; }
    void ShowInfo(const QString& text) override { infos.push_back(text.toStdString()); }
    void SetProgress(double ratio) override { progress.push_back(ratio); }
    void QuitApplication() override { ++quitCalls; }

    // Matches a whole text, not a part of one, at any point of the run.
    bool Showed(const std::string& text) const {
        return std::find(infos.begin(), infos.end(), text) != infos.end();
    }

    QString title;
    std::vector<std::string> infos;
    std::vector<double> progress;
    int quitCalls = 0;
};

inline bool Finished(Stage stage) {
    return stage == Stage::kClientStarted || stage == Stage::kFailed;
}

class UpdaterFlowTest : public ::testing::Test {
protected:
    // Runs the sequence until it starts the client or stops.
    Stage Run(QStringList arguments, int transferTimeoutMs = 5000) {
        updater::UpdateFlow flow(view_, QString::fromStdString(scene_.AppDir()));
        flow.SetTransferTimeout(transferTimeoutMs);
        flow.SetUpdatePublicKey(updateKey_);
        flow.SetDownloadLimits(limits_);
        if (retryPause_)
            flow.SetFirstRetryPause(*retryPause_);
        QEventLoop loop;
        QObject::connect(&flow, &updater::UpdateFlow::stageChanged, &loop, [&](Stage stage) {
            if (Finished(stage))
                loop.quit();
        });
        // Bounds a run that never finishes: after 20 seconds Run returns the stage reached, and
        // the test fails on it instead of hanging.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        flow.Start(arguments);
        // Start may finish before it returns. A quit() sent before exec() has no effect, so
        // entering the loop then would wait for the timer.
        if (!Finished(flow.GetStage()))
            loop.exec();
        return flow.GetStage();
    }
    // Fills the gaps so that positions hold: Args({}, "神话") gives the address, "x", an empty
    // third, "y" and "神话".
    QStringList Args(const QString& third = {}, const QString& fifth = {}) const {
        QStringList list{QString::fromStdString(scene_.PlatformAddress()), "x"};
        if (!third.isEmpty() || !fifth.isEmpty())
            list << third;
        if (!fifth.isEmpty())
            list << "y" << fifth;
        return list;
    }
    std::string LastInfo() const { return view_.infos.empty() ? "" : view_.infos.back(); }

    UpdaterScene scene_;
    RecordingView view_;
    // Has to stay below scene_, since members are initialized in order of declaration and this one
    // reads the scene.
    std::string updateKey_ = scene_.PublicKeyText();
    quorvane::updater::DownloadLimits limits_;
    std::optional<std::chrono::milliseconds> retryPause_; // the program's own unless set
};

// The local client is outdated: a check that goes on would download and start the new one.
class OutdatedClientTest : public UpdaterFlowTest {
protected:
    void SetUp() override {
        UpdaterFlowTest::SetUp();
        scene_.InstallLocalClient();
        newExe_ = FakeClient("2");
        // The movie digest is the installed one's, so only the executable is out of date.
        versionFile_ = scene_.VersionFileOf(Digest(newExe_), Digest(scene_.localSwf));
        scene_.content.Serve(scene_.ContentDir() + "update.ver", versionFile_);
        scene_.ServeFiles(newExe_, scene_.localSwf);
    }

    std::string newExe_;
    std::string versionFile_;
};

} // namespace quorvane::test
