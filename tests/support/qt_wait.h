#pragma once
// Runs the Qt event loop until a condition holds or the time is up (the one wait of every Qt
// test: browser pages, windows, local servers).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace quorvane::test {

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000, int stepMs = 10) {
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

// Runs the event loop for `ms` milliseconds: for what must NOT happen within a time, never
// before a check of what must.
inline void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace quorvane::test
