#include "app/hotkey_event.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace quorvane {

QEvent::Type HotKeyEvent::EventType() {
    static const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kType;
}

bool WindowHotKey::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != key_ || key->modifiers() != Qt::NoModifier)
        return false;
    // Taken here, so the press travels no further (nor again through this filter for a parent).
    if (!key->isAutoRepeat())
        QCoreApplication::postEvent(QCoreApplication::instance(), new HotKeyEvent(key_));
    return true;
}

} // namespace quorvane
