#include "client_updater/stage_pictures.h"
#include "client_updater/update_flow.h"
#include "client_updater/update_window.h"
#include "platform/qt_search_paths.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    // The updater's folder is the game directory: Qt's configuration and plug-ins never come from it.
    const quorvane::QtSearchSetUp qtSearch = quorvane::KeepProgramFolderOutOfQtSearch();
    QApplication app(argc, argv);
    quorvane::FinishQtSearchSetUp(qtSearch);
    using namespace quorvane::updater;

    const QString appDir = QCoreApplication::applicationDirPath();
    UpdateWindow window(LoadStagePictures(QDir(appDir).filePath(kAssetPackageName)));
    UpdateFlow updater(window, appDir);
    window.CentreOnScreen();
    window.show();
    updater.Start(app.arguments().mid(1));
    return app.exec();
}
