// One application object for the whole process (the hand-over and the browser engine need
// it), with home, cache and temporary files in a fresh directory.
#include "support/fresh_home.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Also when run by hand or listed by ctest without the test environment.
    quorvane::test::UseHeadlessDefaults();
    QTemporaryDir home;
    quorvane::test::UseFreshHome(home.path());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
