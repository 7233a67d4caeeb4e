#pragma once
// The update progress window: a small borderless window that turns the update worker's
// state into a status line, a progress bar and the two restart questions. It polls the
// worker every 500 ms once startPolling() is called, and while it is visible the login
// window is disabled.
#include "update/updateself.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QTimer;

namespace quorvane {

class Tcheckupdate : public QWidget {
    Q_OBJECT
public:
    explicit Tcheckupdate(QWidget* parent = nullptr);

    // The login window to centre over, disable and enable.
    void setLoginWindow(QWidget* login);
    // The login window's version label (gets "ver:" + version once the check passed). When
    // none is given, the login window's child QLabel named "lblVer" is used, else its
    // child QLabel whose text begins with "ver:".
    void setVersionLabel(QLabel* label);
    // Where the worker's fields come from; by default UpdateSelfThread() (not started
    // while there is none).
    void setWorkerSource(std::function<std::optional<UpdateSnapshot>()> source);
    // Enables tmr1 (start-up does this once every window exists).
    void startPolling();

    QLabel* lbl1;
    QProgressBar* pb1;
    QTimer* tmr1;

public slots:
    void tmr1Timer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setLoginEnabled(bool enabled);

    QLabel* versionLabel() const;

    QPointer<QWidget> login_;
    QPointer<QLabel> versionLabel_;
    std::function<std::optional<UpdateSnapshot>()> source_;
};

} // namespace quorvane
