#pragma once
// The global hot key, delivered to the application object as an event. The platform's key
// grab posts one per press: QCoreApplication::postEvent(qApp, new HotKeyEvent(Qt::Key_F9)).
#include <QEvent>

namespace quorvane {

class HotKeyEvent : public QEvent {
public:
    explicit HotKeyEvent(int key) : QEvent(EventType()), key_(key) {}
    // The Qt key code of the hot key (Qt::Key_F9 for the boss key).
    int key() const { return key_; }

    static QEvent::Type EventType();

private:
    int key_;
};

} // namespace quorvane
