#pragma once
// One QApplication for the whole test program, on the offscreen platform unless the
// environment chose another.
#include <QApplication>

namespace quorvane::test {

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "test_skin";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: tearing a QApplication down during static destruction, after other
    // Qt globals are gone, crashes at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace quorvane::test
