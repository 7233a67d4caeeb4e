#pragma once
// PngButton: a button drawn from three pictures (normal, hover, pressed) with alpha, sized to
// its picture. Used by the login window's title buttons and the game window's title bar.
#include <QAbstractButton>
#include <QPixmap>

namespace quorvane {

class PngButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PngButton(QWidget* parent = nullptr);

    // Sets the three faces; a null face keeps the one set before. Resizes to the normal face.
    void SetFaces(const QPixmap& up, const QPixmap& over, const QPixmap& down);
    // Loads "<prefix>up/over/down.png"-style resources; returns false when the normal face is missing.
    bool LoadFaces(const QString& upPath, const QString& overPath, const QString& downPath);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap up_, over_, down_;
    bool hovered_ = false;
};

} // namespace quorvane
