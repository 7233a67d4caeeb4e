#pragma once
// BackgroundWindow: the layered background under the login window. A frameless window whose whole
// content is one PNG with per-pixel alpha; the user drags it and the login window follows.
// It is the first window start-up creates, and so the application's main window.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace quorvane {

class BackgroundWindow : public QWidget {
    Q_OBJECT
public:
    // Resource kind of the skin pictures: the suffix of their resource names.
    static inline const QString kPictureKind = QStringLiteral("png");
    // The background picture's resource name.
    static inline const QString kPictureName = QStringLiteral("dlqbg");

    // Where the skin pictures are looked up by default, "<root><name>.<kind>".
    static inline const QString kDefaultResourceRoot = QStringLiteral(":/skin/");

    // The pictures come from `resourceRoot`.
    explicit BackgroundWindow(QWidget* parent = nullptr, QString resourceRoot = kDefaultResourceRoot);

    // Loads the picture resource `name` of kind `kind` and makes it the window's content at
    // `percent` opacity (out of range means 100). On failure one message names the failed
    // step and the window keeps what it showed before. Returns whether it loaded.
    bool DrawLayered(const QString& name, const QString& kind, int percent);

    // Moves the login window onto the background's position (only when they differ unless
    // `force`); nothing happens while the background is hidden.
    void FollowBackground(bool force);

    // The window kept on the background's position and shown with it (the login window). A
    // background already on screen places it at once, as its showing would.
    void SetFollowingWindow(QWidget* window);

    // The composed picture (premultiplied, constant opacity applied); null before a load.
    const QImage& Content() const { return content_; }
    int GetConstantOpacity() const { return constantOpacity_; }
    // Whether the login window is a part of this window rather than a window of its own.
    bool HoldsLoginWindow() const { return oneWindow_; }

    // Where the background picture is read from under `root`: "<root><name>.<kind>".
    static QString PicturePath(const QString& root = kDefaultResourceRoot) {
        return root + kPictureName + QLatin1Char('.') + kPictureKind;
    }

    void setVisible(bool visible) override;

signals:
    // The background was activated: the windows above it are to be placed on top again.
    void placementRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFollowingWindow();
    void RequestPlacement();
    void StartDrag(QMouseEvent* event);
    void ShowLoadError(const QString& name, const char* step);

    const QString resourceRoot_;
    QPointer<QWidget> following_;
    QImage content_;
    int constantOpacity_ = 255;
    // The login window is a part of this window (skin/window_composition.h).
    const bool oneWindow_;
    bool placing_ = false;
    // Fallback drag for platforms without a system move (no window manager, offscreen).
    bool dragging_ = false;
    QPoint dragPressGlobal_;
    QPoint dragStartPos_;
};

} // namespace quorvane
