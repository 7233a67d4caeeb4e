#include "app/app_message_filter.h"

#include "app/hotkey_event.h"
#include "game/game_window.h"
#include "game/message_filter_rules.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace quorvane {
namespace {

bool IsAncestorOrSelf(const QObject* ancestor, const QObject* child) {
    for (const QObject* o = child; o; o = o->parent())
        if (o == ancestor)
            return true;
    return false;
}

} // namespace

AppMessageFilter::AppMessageFilter(QObject* parent) : QObject(parent) {}

void AppMessageFilter::SetGameWindow(GameWindow* game) {
    game_ = game;
}

bool AppMessageFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick) {
        TitleDoubleClick(watched, static_cast<QMouseEvent*>(event));
        return false; // the double-click still reaches its target
    }
    if (type == HotKeyEvent::EventType()) {
        emit requested(requests::HotKey{static_cast<HotKeyEvent*>(event)->Key() == Qt::Key_F9});
        return true;
    }
    if (type == QEvent::KeyPress)
        KeyPress(watched, static_cast<QKeyEvent*>(event));
    return false;
}

bool AppMessageFilter::IsPropagation(QObject* receiver, const QInputEvent* event,
                                     QPointer<QObject>& lastReceiver, quint64& lastTimestamp,
                                     QPointF& lastGlobal, const void*& lastEvent) const {
    QPointF global;
    if (event->isPointerEvent())
        global = static_cast<const QPointerEvent*>(event)->points().value(0).globalPosition();
    // Qt passes an ignored key event on as the same object, an ignored mouse event as a copy
    // with the same time stamp and screen position, each time to a parent of the receiver.
    const bool sameEvent =
        event == lastEvent ||
        (event->timestamp() != 0 && event->timestamp() == lastTimestamp && global == lastGlobal);
    const bool repeat = sameEvent && lastReceiver && receiver != lastReceiver.data() &&
                        IsAncestorOrSelf(receiver, lastReceiver.data());
    if (!repeat) {
        lastReceiver = receiver;
        lastTimestamp = event->timestamp();
        lastGlobal = global;
        lastEvent = event;
    }
    return repeat;
}

void AppMessageFilter::TitleDoubleClick(QObject* receiver, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !receiver->isWidgetType())
        return;
    if (IsPropagation(receiver, event, clickReceiver_, clickTimestamp_, clickGlobal_, clickEvent_))
        return;
    GameWindow* game = game_;
    // A hidden game window is never brought up by a double-click somewhere else.
    if (!game || !game->isVisible())
        return;
    // The point as the receiver sees it: which window was clicked is not looked at, so a
    // double-click in the game page near its top-left corner toggles as well.
    const QPoint p = event->position().toPoint();
    switch (
        DecideTitleDoubleClick(p.x(), p.y(), game->TitleRect(), !game->IsMaximised(), game->IsMaximised())) {
    case quorvane::TitleDoubleClick::kMaximise:
        game->Maximise();
        break;
    case quorvane::TitleDoubleClick::kRestore:
        game->RestoreFromMaximised();
        break;
    case quorvane::TitleDoubleClick::kNone:
        break;
    }
}

void AppMessageFilter::KeyPress(QObject* receiver, QKeyEvent* event) {
    // Only keys typed by the user; the browser hands keys its page did not use back to the
    // view's parent as new events, which must not act a second time.
    if (!event->spontaneous() || event->isAutoRepeat())
        return;
    if (IsPropagation(receiver, event, keyReceiver_, keyTimestamp_, keyGlobal_, keyEvent_))
        return;
    if (event->key() == Qt::Key_F5)
        emit requested(requests::ReloadKey{});
    else if (event->key() == Qt::Key_F12)
        emit requested(requests::PortalInBrowserKey{});
}

} // namespace quorvane
