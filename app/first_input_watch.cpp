/*
 * Filters the whole application's events until a key or button press reaches a widget of the
 * watched window, then unhooks itself and calls back.
 */
#include "app/first_input_watch.h"

#include <QApplication>
#include <QEvent>
#include <utility>

namespace quorvane {

FirstInputWatch::FirstInputWatch(QWidget* window, std::function<void()> touched)
    : window_(window), touched_(std::move(touched)) {
    qApp->installEventFilter(this);
}

FirstInputWatch::~FirstInputWatch() {
    qApp->removeEventFilter(this);
}

bool FirstInputWatch::eventFilter(QObject* target, QEvent* event) {
    const QEvent::Type type = event->type();
    if (touched_ && (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) &&
        target->isWidgetType() && window_ && static_cast<QWidget*>(target)->window() == window_) {
        qApp->removeEventFilter(this);
        // Emptied before the call, so events handled inside the callback cannot fire it again.
        std::exchange(touched_, nullptr)();
    }
    return false;
}

} // namespace quorvane
