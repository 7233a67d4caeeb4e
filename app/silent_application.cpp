/*
 * Wraps Qt's event delivery so that an exception from a handler is logged and the event reported
 * as unhandled.
 */
#include "app/silent_application.h"

#include "base/failure_log.h"

namespace quorvane {

SilentApplication::SilentApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool SilentApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        LogCurrentFailure("an event handler");
        return false;
    }
}

} // namespace quorvane
