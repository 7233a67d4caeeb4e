#pragma once
// AppMessageFilter: the launcher's application-wide event filter. Gives the launcher the
// keyboard and mouse behaviour that does not depend on which window has the focus:
// - a double-click on the game window's title bar maximises or restores it;
// - the F9 hot key (a HotKeyEvent) hides and shows the launcher;
// - F5 reloads the portal while the login window is in front;
// - F12 opens the portal in the default browser in debug mode.
// Every key goes on to its target unchanged, so the pages get each key exactly once. The keys
// are sent as requests to the launcher session, whose core decides what they do.
#include "app/session_core.h"

#include <QInputEvent>
#include <QObject>
#include <QPointer>

namespace quorvane {

class GameWindow;

class AppMessageFilter : public QObject {
    Q_OBJECT
public:
    explicit AppMessageFilter(QObject* parent = nullptr);

    // The game window whose title a double-click toggles, once it is made.
    void SetGameWindow(GameWindow* game);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void requested(const LauncherRequest& request);

private:
    void TitleDoubleClick(QObject* receiver, QMouseEvent* event);
    void KeyPress(QObject* receiver, QKeyEvent* event);
    // An event that Qt hands on to the parent of a widget that ignored it passes the filter
    // once more; only its first delivery counts.
    bool IsPropagation(QObject* receiver, const QInputEvent* event, QPointer<QObject>& lastReceiver,
                       quint64& lastTimestamp, QPointF& lastGlobal, const void*& lastEvent) const;

    QPointer<GameWindow> game_;
    QPointer<QObject> clickReceiver_;
    quint64 clickTimestamp_ = 0;
    QPointF clickGlobal_;
    const void* clickEvent_ = nullptr;
    QPointer<QObject> keyReceiver_;
    quint64 keyTimestamp_ = 0;
    QPointF keyGlobal_;
    const void* keyEvent_ = nullptr;
};

} // namespace quorvane
