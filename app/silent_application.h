#pragma once
// The application object of the launcher: an exception that escapes an event handler is
// dropped without a message, and the program goes on.
#include <QApplication>

namespace quorvane {

class SilentApplication : public QApplication {
    Q_OBJECT
public:
    SilentApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quorvane
