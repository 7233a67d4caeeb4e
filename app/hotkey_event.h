#pragma once
// The global hot key, delivered to the application object as an event. The platform's key
// grab posts one per press: QCoreApplication::postEvent(qApp, new HotKeyEvent(Qt::Key_F9)).
#include <QEvent>
#include <QObject>

namespace quorvane {

class HotKeyEvent : public QEvent {
public:
    explicit HotKeyEvent(int key) : QEvent(EventType()), key_(key) {}
    // The Qt key code of the hot key (Qt::Key_F9 for the boss key).
    int Key() const { return key_; }

    static QEvent::Type EventType();

private:
    int key_;
};

// Where no system-wide grab is to be had (a Wayland session, where only the compositor sees
// keys meant for other programs), the key still works while a launcher window has the focus:
// installed on the application object, a press of `key` in any of its windows posts the same
// HotKeyEvent the grab would.
class WindowHotKey : public QObject {
public:
    explicit WindowHotKey(int key, QObject* parent = nullptr) : QObject(parent), key_(key) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int key_;
};

} // namespace quorvane
