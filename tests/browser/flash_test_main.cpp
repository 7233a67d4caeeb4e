// The Flash player's tests: its scheme and the renderer switches must reach the engine before the
// application object exists, as in the launcher.
#include "browser/flash_player.h"
#include "browser/renderer_processes.h"
#include "support/fresh_home.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir home;
    quorvane::test::UseFreshHome(home.path());
    quorvane::RegisterFlashPlayerScheme();
    quorvane::GiveEachSiteOneRendererProcess();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
