/*
 * Shows the progress of a self-update in a small frameless window above the login window. Once
 * startPolling has run, a timer takes a worker snapshot every half second, adds the state of both
 * windows and passes it to PollCheckUpdate. That function decides; tmr1Timer only carries out the
 * returned actions, in a fixed order. The login window is disabled while this one is up and
 * enabled again on close.
 */
#include "update/checkupdatefrm.h"

#include "base/build_profile.h"
#include "base/message_texts.h"
#include "platform/dialogs.h"
#include "update/checkupdate_poll.h"
#include "update/replace_script.h"
#include "update/update_lifecycle.h"
#include "update/update_unit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace quorvane {

// Kept above the login window it belongs to (a transient of it), not above every other program.
Tcheckupdate::Tcheckupdate(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setFixedSize(347, 90);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->move(8, 8);
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setGeometry(8, 32, 319, 23);
    pb1->setMinimum(0);
    tmr1 = new QTimer(this);
    // Only the interval is set here; no poll happens before startPolling.
    tmr1->setInterval(500);
    connect(tmr1, &QTimer::timeout, this, &Tcheckupdate::tmr1Timer);

    // FormCreate
    setWindowTitle(QString::fromStdString(Texts().MsgAutoUpdate));
    lbl1->setText(QString::fromStdString(Texts().MsgCheckUpdate));
    lbl1->adjustSize();
    // Uses the available area, which leaves out panels and docks, as a first position; a poll may
    // move the window later.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    // The default source looks the worker up on every poll, so the worker may appear after this
    // window was built. setWorkerSource replaces it.
    source_ = []() -> std::optional<UpdateSnapshot> {
        TThreadUpdateSelf* worker = UpdateSelfThread();
        if (!worker)
            return std::nullopt;
        return worker->Snapshot();
    };
}

void Tcheckupdate::setLoginWindow(QWidget* login) {
    login_ = login;
    // Not a child widget: disabling the login window must leave this window and its question usable.
    if (login && login->isWindow()) {
        // Asking for winId forces the native windows into being; before that windowHandle() can be
        // null and the transient link could not be set.
        winId();
        login->winId();
        windowHandle()->setTransientParent(login->windowHandle());
    }
}

void Tcheckupdate::setVersionLabel(QLabel* label) {
    versionLabel_ = label;
}

QLabel* Tcheckupdate::versionLabel() const {
    // An explicitly set label wins, then one named "lblVer", then the first whose text starts with
    // "ver:". Null means there is no label to update.
    if (versionLabel_)
        return versionLabel_;
    if (!login_)
        return nullptr;
    if (auto* named = login_->findChild<QLabel*>(QStringLiteral("lblVer")))
        return named;
    for (QLabel* label : login_->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("ver:")))
            return label;
    return nullptr;
}

void Tcheckupdate::setWorkerSource(std::function<std::optional<UpdateSnapshot>()> source) {
    source_ = std::move(source);
}

void Tcheckupdate::startPolling() {
    tmr1->start();
}

void Tcheckupdate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise(); // above the login window, without moving or resizing
}

void Tcheckupdate::setLoginEnabled(bool enabled) {
    if (login_)
        login_->setEnabled(enabled);
}

void Tcheckupdate::tmr1Timer() {
    CheckUpdateView view;
    // Without a source or a worker, the view keeps its default worker state and the poll still
    // runs.
    std::optional<UpdateSnapshot> snapshot = source_ ? source_() : std::nullopt;
    if (snapshot)
        view.worker = *snapshot;
    view.windowVisible = isVisible();
    view.loginExists = !login_.isNull();
    if (login_) {
        QRect frame = login_->frameGeometry();
        view.login = {frame.left(), frame.top(), frame.width(), frame.height()};
    }
    view.ownWidth = frameGeometry().width();
    view.ownHeight = frameGeometry().height();
    view.barMaximum = pb1->maximum();
    view.launcherVersion = CurrentLauncherVersion();
    view.titleFormat = Profile().TitleFormat;

    CheckUpdateActions a = PollCheckUpdate(view);
    if (a.label) {
        lbl1->setText(QString::fromStdString(*a.label));
        lbl1->adjustSize();
    }
    if (a.loginVersionLabel) {
        if (QLabel* ver = versionLabel())
            ver->setText(QString::fromStdString(*a.loginVersionLabel));
    }
    // The range is set before the position because QProgressBar ignores a value outside its
    // current range.
    if (a.barMaximum) {
        pb1->setMinimum(0);
        pb1->setMaximum(*a.barMaximum);
    }
    if (a.barPosition)
        pb1->setValue(*a.barPosition);
    // Handled ahead of the question: a dialog that spins its own event loop would let a running
    // timer enter this method again.
    if (a.stopTimer)
        tmr1->stop();
    if (a.showAndDisableLogin) {
        show();
        setLoginEnabled(false);
    }
    if (a.moveTo) {
        move(a.moveTo->x, a.moveTo->y);
        raise();
    }
    // Comes after the label, bar and position updates, so the window behind the question is
    // already current.
    if (a.question != CheckUpdateQuestion::None) {
        // Asked over this window, which stays up under the question.
        DialogStyle style;
        style.owner = this;
        DialogResult answer = dialogs().askStyled(a.questionText, a.questionCaption, DialogButtons::OkCancel,
                                                  DialogIcon::Question, style);
        // Any other answer falls through, so a close requested by the same poll still takes
        // effect.
        if (answer == DialogResult::Ok) {
            restartNow();
            // Still here: no script could be started; the process ends without a copy.
            EndProcessAfterUpdate(0);
            return;
        }
    }
    if (a.close) {
        // Enabled before the hide, so that the login window can become active once this one is
        // gone.
        setLoginEnabled(true);
        tmr1->stop();
        hide();
    }
}

} // namespace quorvane
