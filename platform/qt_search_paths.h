#pragma once

#include <QString>

namespace quorvane {

// Qt reads a qt.conf (or qt6.conf) it finds beside the program, and loads plug-ins from folders
// beside the program besides its own installation's. A program of ours can sit in the game
// directory, and what lies there is not the program's own. So Qt's configuration is the one built
// into the program (":/qt/etc/qt.conf": the paths of the Qt it was built with, which Qt prefers
// to any file) and the program's folder is kept out of the plug-in search: call
// KeepProgramFolderOutOfQtSearch() before the application object exists and
// FinishQtSearchSetUp() right after it is made.
struct QtSearchSetUp {
    QString programFolder; // canonical; empty when it could not be found
    bool hadPluginPath = false;
    QByteArray pluginPath; // the user's QT_PLUGIN_PATH, given back to child processes
};

QtSearchSetUp KeepProgramFolderOutOfQtSearch();

// Gives the environment back as it was and takes the program's folder out of the plug-in search
// should Qt have put it in again. Returns true when it had to (the folder was searched while the
// application object was made).
bool FinishQtSearchSetUp(const QtSearchSetUp& setUp);

} // namespace quorvane
