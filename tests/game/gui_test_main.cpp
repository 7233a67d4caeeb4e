// One application object for the whole process (the launcher's own kind, which drops
// exceptions escaping event handlers), on an offscreen 1920 × 1080 screen, with the
// browser engine's files kept in a temporary home.
#include "app/silent_application.h"
#include "support/fresh_home.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    quorvane::test::UseFreshHome(home.path());
    const QString screens = home.path() + "/screens.json";
    QFile f(screens);
    f.open(QIODevice::WriteOnly);
    f.write(R"({"screens":[{"name":"main","x":0,"y":0,"width":1920,"height":1080,)"
            R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toUtf8());
    quorvane::SilentApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
