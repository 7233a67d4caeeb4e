#include "platform/window_exposure.h"

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace quorvane {
namespace {

// Ends the wait once an expose has been handled: the filter lets the event through, so the
// window paints and flushes it before the loop returns.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QEventLoop* loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            loop_->quit();
        return false;
    }

private:
    QEventLoop* loop_;
};

} // namespace

void ShowAndWaitUntilExposed(QWidget* window, int maxWaitMs) {
    window->show();
    QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        window->repaint();
        return;
    }
    QEventLoop loop;
    ExposeWatch watch(&loop);
    handle->installEventFilter(&watch);
    QTimer::singleShot(maxWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    handle->removeEventFilter(&watch);
    window->repaint();
}

} // namespace quorvane
