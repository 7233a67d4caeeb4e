/*
 * Paints a button from up to three pictures, keeping the hover state itself and taking the pressed
 * state from QAbstractButton. Loading goes through SetFaces, which fits the widget to the normal
 * face. Enter and leave events flip the flag and ask for a repaint.
 */
#include "skin/png_button.h"

#include "skin/skin_resources.h"

#include <QPainter>

namespace quorvane {

PngButton::PngButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void PngButton::SetFaces(const QPixmap& up, const QPixmap& over, const QPixmap& down) {
    if (!up.isNull())
        up_ = up;
    if (!over.isNull())
        over_ = over;
    if (!down.isNull())
        down_ = down;
    if (!up_.isNull())
        resize(up_.size());
    update();
}

bool PngButton::LoadFaces(const QString& upPath, const QString& overPath, const QString& downPath) {
    const QPixmap up = QPixmap::fromImage(ReadSkinPicture(upPath));
    const QPixmap over = QPixmap::fromImage(ReadSkinPicture(overPath));
    const QPixmap down = QPixmap::fromImage(ReadSkinPicture(downPath));
    SetFaces(up, over, down);
    // Judges the picture just read: a normal face kept from an earlier call still gives false.
    return !up.isNull();
}

QSize PngButton::sizeHint() const {
    return up_.isNull() ? QSize(20, 20) : up_.size();
}

void PngButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap* face = &up_;
    // Pressed wins over hover. Without a pressed picture, a held button falls through to the hover
    // face, then to the normal one.
    if (isDown() && !down_.isNull())
        face = &down_;
    else if (hovered_ && !over_.isNull())
        face = &over_;
    if (!face->isNull())
        painter.drawPixmap(0, 0, *face);
}

void PngButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PngButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quorvane
