// The launcher's Flash wiring under test: the player's scheme is known to the engine before
// the application object exists, as in the launcher; an offscreen 1920 × 1080 screen; the
// engine's files in a temporary home.
#include "app/silent_application.h"
#include "browser/flash_player.h"
#include "support/fresh_home.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir home;
    quorvane::test::UseFreshHome(home.path());
    quorvane::test::UseOffscreenFullHdScreen(home.path());
    quorvane::RegisterFlashPlayerScheme();
    quorvane::SilentApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
