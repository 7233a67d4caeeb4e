#include "app/hotkey_event.h"

namespace quorvane {

QEvent::Type HotKeyEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace quorvane
