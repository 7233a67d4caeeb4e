/*
 * Shows the update window, hands the command-line arguments to the updater and then runs the event
 * loop.
 */
#include "helper/updater/stage_pictures.h"
#include "helper/updater/update_flow.h"
#include "helper/updater/update_window.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    using namespace quorvane::updater;

    const QString appDir = QCoreApplication::applicationDirPath();
    UpdateWindow window(loadStagePictures(QDir(appDir).filePath(kAssetPackageName)));
    // Declared after the window it is given, so it is destroyed first.
    update updater(window, appDir);
    window.centreOnScreen();
    window.show();
    updater.onInvokeHandler(app.arguments().mid(1));
    return app.exec();
}
