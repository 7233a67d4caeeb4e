/*
 * Stops exceptions thrown during event delivery from leaving notify(), reporting those events as
 * not handled.
 */
#include "game/silent_application.h"

namespace quorvane {

SilentApplication::SilentApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool SilentApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        return false;
    }
}

} // namespace quorvane
