#include "client_updater/update_window.h"

#include "client_updater/download_queue.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <cstdio>

namespace quorvane::updater {

namespace {

// The stage is centred in this frame: (472 - 456) / 2 = 8 pixels at the sides, (159 - 121) / 2 =
// 19 above and below.
constexpr int kWindowWidth = 472;
constexpr int kWindowHeight = 159;
constexpr QPoint kBarPosition(72, 30);
constexpr QPoint kInfoPosition(72, 56);

// Window texts also go to standard error, the updater's debugger output, where support and tests see
// them without a screen.
void Trace(const char* what, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

class UpdateStage : public QWidget {
public:
    UpdateStage(StagePictures pictures, QWidget* parent) : QWidget(parent), pictures_(std::move(pictures)) {
        setFixedSize(kStageWidth, kStageHeight);
    }

    void SetMaskWidth(int width) {
        if (width == maskWidth_)
            return;
        maskWidth_ = width;
        update();
    }
    int MaskWidth() const { return maskWidth_; }
    int BarWidth() const { return pictures_.bar.width(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(0, 0, pictures_.background);
        if (maskWidth_ > 0) {
            // The source rectangle crops the bar instead of scaling it: a width of 50 shows its
            // leftmost 50 columns.
            painter.drawImage(kBarPosition, pictures_.bar, QRect(0, 0, maskWidth_, pictures_.bar.height()));
        }
    }

private:
    StagePictures pictures_;
    int maskWidth_ = 1; // the mask starts one pixel wide
};

UpdateWindow::UpdateWindow(StagePictures pictures, QWidget* parent) : QWidget(parent) {
    setFixedSize(kWindowWidth, kWindowHeight);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    stage_ = new UpdateStage(std::move(pictures), this);
    stage_->move((kWindowWidth - kStageWidth) / 2, (kWindowHeight - kStageHeight) / 2);

    // A child of the stage, so it is drawn over the pictures and its coordinates count from the
    // stage's corner; the stage must exist first.
    info_ = new QLabel(stage_);
    info_->setObjectName("txtInfo");
    info_->setGeometry(QRect(kInfoPosition, QSize(kStageWidth, kStageHeight - kInfoPosition.y())));
    info_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    info_->setWordWrap(true);
    info_->setTextFormat(Qt::PlainText);
    info_->setStyleSheet("color: #FFA200; font-size: 12px;");
}

void UpdateWindow::SetWindowTitle(const QString& title) {
    QWidget::setWindowTitle(title);
    Trace("title", title);
}

void UpdateWindow::ShowInfo(const QString& text) {
    QString display = text;
    display.replace("\r\n", "\n");
    info_->setText(display);
    Trace("txtInfo", text);
}

void UpdateWindow::SetProgress(double ratio) {
    stage_->SetMaskWidth(updater::BarMaskWidth(ratio, stage_->BarWidth()));
}

void UpdateWindow::QuitApplication() {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void UpdateWindow::CentreOnScreen() {
    if (QScreen* screen = this->screen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

QString UpdateWindow::InfoText() const {
    return info_->text();
}

int UpdateWindow::BarMaskWidth() const {
    return stage_->MaskWidth();
}

} // namespace quorvane::updater
