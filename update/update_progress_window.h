#pragma once
// The update progress window: a small borderless window that turns the update worker's
// state into a status line, a progress bar and the two restart questions. It polls the
// worker every kPollIntervalMs once StartPolling() is called, and while it is visible the login
// window is disabled.
#include "update/update_worker.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace quorvane {

class UpdateProgressWindow : public QWidget {
    Q_OBJECT
public:
    // `worker` outlives the window.
    explicit UpdateProgressWindow(UpdateWorker& worker, QWidget* parent = nullptr);

    // The login window to centre over, disable and enable.
    void SetLoginWindow(QWidget* login);
    // The login window's version label: it gets "ver:" + version once the check passed.
    void SetVersionLabel(QLabel* label);
    // Starts the polling timer (start-up does this once every window exists).
    void StartPolling();
    // One tick: the worker's state on screen, and the question when it asks one.
    void PollWorker();

    static constexpr int kPollIntervalMs = 500;

    QLabel* StatusLabel() const { return status_; }
    QProgressBar* ProgressBar() const { return bar_; }
    QTimer* PollTimer() const { return poll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetLoginEnabled(bool enabled);

    UpdateWorker& worker_;
    QLabel* status_;
    QProgressBar* bar_;
    QTimer* poll_;
    QPointer<QWidget> login_;
    QPointer<QLabel> versionLabel_;
};

} // namespace quorvane
