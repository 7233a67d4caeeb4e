#pragma once
// Runs the Qt event loop until a condition holds or the time is up.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace quorvane::test {

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs = 10) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace quorvane::test
