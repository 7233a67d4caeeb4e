// The browser engine needs one application object for the whole process, created before
// any test and destroyed after all browsers are gone.
#include "support/fresh_home.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display and no browser engine.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Keep the engine's profile, cache and cookies out of the real home directory.
    QTemporaryDir home;
    quorvane::test::UseFreshHome(home.path());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
