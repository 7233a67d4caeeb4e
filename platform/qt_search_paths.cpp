#include "platform/qt_search_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace quorvane {

namespace {

constexpr char kPluginPathVariable[] = "QT_PLUGIN_PATH";

QString ProgramFolder() {
    // The application object is not there yet to tell its path; the kernel's link is what it
    // would read.
    const QFileInfo program(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return program.fileName().isEmpty() ? QString() : QDir(program.absolutePath()).canonicalPath();
}

} // namespace

QtSearchSetUp KeepProgramFolderOutOfQtSearch() {
    QtSearchSetUp setUp;
    setUp.programFolder = ProgramFolder();
    setUp.hadPluginPath = qEnvironmentVariableIsSet(kPluginPathVariable);
    setUp.pluginPath = qgetenv(kPluginPathVariable);
    if (setUp.programFolder.isEmpty())
        return setUp;
    // Qt adds the program's folder to the plug-in search while the application object is made,
    // replaying onto that list what was changed before: a folder taken out before is taken out
    // again then. It is only taken out if it was in, so it goes in first, through the variable
    // that Qt reads for the list it starts from (the user's entries stay).
    QByteArray withProgram = setUp.pluginPath;
    if (!withProgram.isEmpty())
        withProgram += ':';
    withProgram += QFile::encodeName(setUp.programFolder);
    qputenv(kPluginPathVariable, withProgram);
    QStringList paths = QCoreApplication::libraryPaths();
    paths.removeAll(setUp.programFolder);
    QCoreApplication::setLibraryPaths(paths);
    return setUp;
}

bool FinishQtSearchSetUp(const QtSearchSetUp& setUp) {
    // Programs started from here (the browser engine's processes among them) see the
    // environment the user gave.
    if (setUp.hadPluginPath)
        qputenv(kPluginPathVariable, setUp.pluginPath);
    else
        qunsetenv(kPluginPathVariable);
    if (setUp.programFolder.isEmpty() || !QCoreApplication::libraryPaths().contains(setUp.programFolder))
        return false;
    QCoreApplication::removeLibraryPath(setUp.programFolder);
    return true;
}

} // namespace quorvane
