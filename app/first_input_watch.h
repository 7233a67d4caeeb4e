#pragma once
// Calls back once, at the first key or mouse button the person presses in one window, and then
// stops watching. A launcher left alone does none of the work that waits on it.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace quorvane {

class FirstInputWatch : public QObject {
public:
    // Watches the application's input for `window` (it needs a QApplication) from now on.
    FirstInputWatch(QWidget* window, std::function<void()> touched);
    ~FirstInputWatch() override;
    FirstInputWatch(const FirstInputWatch&) = delete;
    FirstInputWatch& operator=(const FirstInputWatch&) = delete;

    bool eventFilter(QObject* target, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::function<void()> touched_;
};

} // namespace quorvane
