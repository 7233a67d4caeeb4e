// The browser engine needs one application object for the whole process, created before
// any test and destroyed after all browsers are gone.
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
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("TMPDIR", home.path().toUtf8());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
