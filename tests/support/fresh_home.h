#pragma once
// Test programs point home, caches, data and temporary files at a fresh folder, so the
// browser engine's profile and every file the launcher writes stay out of the real home.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace quorvane::test {

// `dir` without a trailing slash. `homeAndTemp` false keeps HOME and TMPDIR as they are (a
// child run that was handed its own).
inline void UseFreshHome(const QString& dir, bool homeAndTemp = true) {
    if (homeAndTemp) {
        qputenv("HOME", dir.toUtf8());
        qputenv("TMPDIR", dir.toUtf8());
    }
    qputenv("XDG_CACHE_HOME", (dir + "/cache").toUtf8());
    qputenv("XDG_DATA_HOME", (dir + "/data").toUtf8());
}

// Offscreen platform and no engine sandbox unless the environment already says otherwise
// (also when a test program is run by hand).
inline void UseHeadlessDefaults() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The offscreen platform with one 1920 x 1080 screen at 96 dpi, described in a file under `dir`:
// window geometry tests need a known screen.
inline void UseOffscreenFullHdScreen(const QString& dir) {
    const QString screens = dir + "/screens.json";
    QFile f(screens);
    f.open(QIODevice::WriteOnly);
    f.write(R"({"screens":[{"name":"main","x":0,"y":0,"width":1920,"height":1080,)"
            R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toUtf8());
}

} // namespace quorvane::test
