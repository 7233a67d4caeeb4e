#pragma once
// The update sequence run in-process until it starts the client or stops, with a window that records.
#include "client_updater/download_limits.h"
#include "client_updater/update_flow.h"
#include "tests/client_updater/updater_scene.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvane::test {

using Stage = quorvane::updater::UpdateFlow::Stage;

class RecordingView : public quorvane::updater::UpdateView {
public:
    QString windowTitle() const override { return title; }
    void setWindowTitle(const QString& t) override { title = t; }
    void showInfo(const QString& text) override { infos.push_back(text.toStdString()); }
    void setProgress(double ratio) override { progress.push_back(ratio); }
    void quitApplication() override { ++quitCalls; }

    bool showed(const std::string& text) const {
        return std::find(infos.begin(), infos.end(), text) != infos.end();
    }

    QString title;
    std::vector<std::string> infos;
    std::vector<double> progress;
    int quitCalls = 0;
};

inline bool finished(Stage stage) {
    return stage == Stage::ClientStarted || stage == Stage::Failed;
}

class UpdaterFlowTest : public ::testing::Test {
protected:
    // Runs the sequence until it starts the client or stops.
    Stage run(QStringList arguments, int transferTimeoutMs = 5000) {
        updater::UpdateFlow flow(view, QString::fromStdString(scene.appDir()));
        flow.setTransferTimeout(transferTimeoutMs);
        flow.setUpdatePublicKey(updateKey);
        flow.setDownloadLimits(limits);
        QEventLoop loop;
        QObject::connect(&flow, &updater::UpdateFlow::stageChanged, &loop, [&](Stage stage) {
            if (finished(stage))
                loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        flow.start(arguments);
        if (!finished(flow.stage()))
            loop.exec();
        return flow.stage();
    }
    QStringList args(const QString& third = {}, const QString& fifth = {}) const {
        QStringList list{QString::fromStdString(scene.platformAddress()), "x"};
        if (!third.isEmpty() || !fifth.isEmpty())
            list << third;
        if (!fifth.isEmpty())
            list << "y" << fifth;
        return list;
    }
    std::string lastInfo() const { return view.infos.empty() ? "" : view.infos.back(); }

    UpdaterScene scene;
    RecordingView view;
    std::string updateKey = scene.publicKeyText();
    quorvane::updater::DownloadLimits limits;
};

} // namespace quorvane::test
