#include "skin/background_window.h"

#include "platform/dialogs.h"
#include "platform/window_hints.h"
#include "skin/layered_rules.h"
#include "skin/picture_preload.h"
#include "skin/skin_resources.h"
#include "skin/window_composition.h"

#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace quorvane {
namespace {

constexpr int kDesignWidth = 967;
constexpr int kDesignHeight = 599;

} // namespace

namespace {

// As two windows, the background never takes the input focus: clicks on it drag it, keys belong
// to the login window above it, which also stands for the launcher in task bars. As one window it
// is the window a person types into and the task bars list.
Qt::WindowFlags BackgroundFlags(bool oneWindow) {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (!oneWindow)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

} // namespace

BackgroundWindow::BackgroundWindow(QWidget* parent, QString resourceRoot)
    : QWidget(parent, BackgroundFlags(SkinInOneWindow())), resourceRoot_(std::move(resourceRoot)),
      oneWindow_(SkinInOneWindow()) {
    InitSkinResources();
    setObjectName(QStringLiteral("DLGBG"));
    setWindowTitle(QStringLiteral("DLGBG"));
    // Per-pixel alpha: the window shows nothing but the picture, transparent outside it.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(kDesignWidth, kDesignHeight);

    DrawLayered(kPictureName, kPictureKind, 100);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        const SkinPoint at = CentredOrigin({s.x(), s.y()}, {s.width(), s.height()}, {width(), height()});
        move(at.x, at.y);
    }
}

void BackgroundWindow::ShowLoadError(const QString& name, const char* step) {
    GetDialogs().Ask((name + QLatin1String(step)).toStdString(),
                     QGuiApplication::applicationDisplayName().toStdString(), DialogButtons::kOk,
                     DialogIcon::kNone);
}

bool BackgroundWindow::DrawLayered(const QString& name, const QString& kind, int percent) {
    const QString path = resourceRoot_ + name + QLatin1Char('.') + kind;
    QImage picture;
    if (std::optional<QImage> preloaded = TakePreloadedPicture(path)) {
        picture = std::move(*preloaded);
    } else {
        QFile file(path);
        if (!file.exists()) {
            ShowLoadError(name, " :load error!");
            return false;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            ShowLoadError(name, " :stream load error!");
            return false;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            ShowLoadError(name, " :stream load error!");
            return false;
        }
        if (!picture.loadFromData(bytes) || picture.isNull()) {
            ShowLoadError(name, " :image load error!");
            return false;
        }
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    }

    constantOpacity_ = ConstantOpacity(percent);

    // Composed once; painting and moving only blit this surface.
    if (constantOpacity_ == 255) {
        content_ = std::move(picture);
    } else {
        QImage surface(picture.size(), QImage::Format_ARGB32_Premultiplied);
        surface.fill(Qt::transparent);
        {
            QPainter p(&surface);
            p.setOpacity(constantOpacity_ / 255.0);
            p.drawImage(0, 0, picture);
        }
        content_ = std::move(surface);
    }
    setFixedSize(content_.size());
    update();
    return true;
}

void BackgroundWindow::FollowBackground(bool force) {
    QWidget* login = following_;
    // A part of this window moves with it.
    if (!login || !login->isWindow())
        return;
    const QPoint own = pos();
    const QPoint theirs = login->pos();
    const auto target = FollowTarget(isVisible(), force, {theirs.x(), theirs.y()}, {own.x(), own.y()});
    if (target)
        login->move(target->x, target->y);
}

void BackgroundWindow::SetFollowingWindow(QWidget* window) {
    if (following_)
        following_->removeEventFilter(this);
    following_ = window;
    // Keeps the login window on the background after any movement that bypassed the move
    // handling below, for example when other code or the window manager placed it: its own
    // move is the moment, so an idle launcher wakes for nothing.
    if (window)
        window->installEventFilter(this);
    if (isVisible())
        FollowBackground(true);
}

void BackgroundWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    if (!content_.isNull())
        p.drawImage(0, 0, content_);
}

void BackgroundWindow::setVisible(bool visible) {
    if (visible && !isVisible() && !oneWindow_)
        SkipTaskbar(this);
    QWidget::setVisible(visible);
}

void BackgroundWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ShowFollowingWindow();
}

void BackgroundWindow::ShowFollowingWindow() {
    FollowBackground(true);
    if (following_)
        following_->show();
}

void BackgroundWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FollowBackground(true);
}

void BackgroundWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FollowBackground(true);
}

void BackgroundWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RequestPlacement();
}

void BackgroundWindow::RequestPlacement() {
    // Placing the windows may activate this one again; one pass is enough.
    if (placing_)
        return;
    placing_ = true;
    emit placementRequested();
    placing_ = false;
}

bool BackgroundWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == following_ && (event->type() == QEvent::Move || event->type() == QEvent::Show))
        FollowBackground(false);
    return QWidget::eventFilter(watched, event);
}

void BackgroundWindow::mousePressEvent(QMouseEvent* event) {
    StartDrag(event);
}

void BackgroundWindow::StartDrag(QMouseEvent* event) {
    // Any button drags the window; the login window follows through the move handling.
    event->accept();
    if (QWindow* w = windowHandle(); w && w->startSystemMove())
        return;
    dragging_ = true;
    dragPressGlobal_ = event->globalPosition().toPoint();
    dragStartPos_ = pos();
}

void BackgroundWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return QWidget::mouseMoveEvent(event);
    move(dragStartPos_ + (event->globalPosition().toPoint() - dragPressGlobal_));
}

void BackgroundWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_)
        return QWidget::mouseReleaseEvent(event);
    if (event->buttons() == Qt::NoButton)
        dragging_ = false;
}

} // namespace quorvane
