// One application object for the whole process (the launcher's own kind, which drops
// exceptions escaping event handlers), on an offscreen 1920 × 1080 screen, with the
// browser engine's files kept in a temporary home.
#include "app/silent_application.h"
#include "support/fresh_home.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    quorvane::test::UseFreshHome(home.path());
    quorvane::test::UseOffscreenFullHdScreen(home.path());
    quorvane::SilentApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
