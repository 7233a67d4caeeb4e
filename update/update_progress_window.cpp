#include "update/update_progress_window.h"

#include "base/build_profile.h"
#include "base/message_texts.h"
#include "base/session_state.h"
#include "platform/dialogs.h"
#include "update/replace_script.h"
#include "update/update_progress_poll.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace quorvane {

// Kept above the login window it belongs to (a transient of it), not above every other program.
UpdateProgressWindow::UpdateProgressWindow(UpdateWorker& worker, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), worker_(worker) {
    setFixedSize(347, 90);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lbl1"));
    status_->move(8, 8);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("pb1"));
    bar_->setGeometry(8, 32, 319, 23);
    bar_->setMinimum(0);
    poll_ = new QTimer(this);
    poll_->setInterval(kPollIntervalMs);
    connect(poll_, &QTimer::timeout, this, &UpdateProgressWindow::PollWorker);

    setWindowTitle(QString::fromStdString(Texts().msgAutoUpdate));
    status_->setText(QString::fromStdString(Texts().msgCheckUpdate));
    status_->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void UpdateProgressWindow::SetLoginWindow(QWidget* login) {
    login_ = login;
    // Not a child widget: disabling the login window must leave this window and its question usable.
    // A login window held by the skin's background window lends that window.
    if (QWidget* owner = login ? login->window() : nullptr) {
        winId();
        owner->winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
}

void UpdateProgressWindow::SetVersionLabel(QLabel* label) {
    versionLabel_ = label;
}

void UpdateProgressWindow::StartPolling() {
    poll_->start();
}

void UpdateProgressWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise(); // above the login window, without moving or resizing
}

void UpdateProgressWindow::SetLoginEnabled(bool enabled) {
    if (login_)
        login_->setEnabled(enabled);
}

void UpdateProgressWindow::PollWorker() {
    UpdateProgressView view;
    view.worker = worker_.Snapshot();
    view.windowVisible = isVisible();
    view.loginExists = !login_.isNull();
    if (login_) {
        QRect frame = login_->isWindow() ? login_->frameGeometry()
                                         : QRect(login_->mapToGlobal(QPoint(0, 0)), login_->size());
        view.login = {frame.left(), frame.top(), frame.width(), frame.height()};
    }
    view.ownWidth = frameGeometry().width();
    view.ownHeight = frameGeometry().height();
    view.barMaximum = bar_->maximum();
    view.launcherVersion = CurrentLauncherVersion();
    view.titleFormat = Profile().titleFormat;
    view.runningVersion = Profile().launcherVersion;

    UpdateProgressActions a = PollUpdateProgress(view);
    if (a.label) {
        status_->setText(QString::fromStdString(*a.label));
        status_->adjustSize();
    }
    if (a.loginVersionLabel) {
        if (versionLabel_)
            versionLabel_->setText(QString::fromStdString(*a.loginVersionLabel));
    }
    if (a.barMaximum) {
        bar_->setMinimum(0);
        bar_->setMaximum(*a.barMaximum);
    }
    if (a.barPosition)
        bar_->setValue(*a.barPosition);
    if (a.stopTimer)
        poll_->stop();
    if (a.showAndDisableLogin) {
        show();
        SetLoginEnabled(false);
    }
    if (a.moveTo) {
        move(a.moveTo->x, a.moveTo->y);
        raise();
    }
    if (a.question != UpdateProgressQuestion::kNone) {
        // Asked over this window, which stays up under the question.
        DialogStyle style;
        style.owner = this;
        const bool must = a.question == UpdateProgressQuestion::kMustApplyNow;
        DialogResult answer = GetDialogs().AskStyled(
            a.questionText, a.questionCaption, must ? DialogButtons::kOk : DialogButtons::kOkCancel,
            must ? DialogIcon::kInformation : DialogIcon::kQuestion, style);
        // A question that cannot be declined: closing it applies the update as OK does.
        if (answer == DialogResult::kOk || must) {
            if (std::optional<PendingUpdate> update = worker_.TakePendingUpdate())
                ApplyUpdateNow(*update, ScriptFailureReport::kDialog);
            // Still here: no script could be started; the process ends without a copy.
            EndProcessAfterUpdate(0);
            return;
        }
    }
    if (a.notice) {
        DialogStyle style;
        style.owner = login_ ? login_->window() : nullptr;
        GetDialogs().AskStyled(*a.notice, a.noticeCaption, DialogButtons::kOk, DialogIcon::kInformation,
                               style);
    }
    if (a.close) {
        SetLoginEnabled(true);
        poll_->stop();
        hide();
    }
}

} // namespace quorvane
