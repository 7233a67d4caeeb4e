/*
 * Appends timestamped lines to a text file that is opened and closed again for each one; if it
 * cannot be opened, the line is dropped.
 */
#include "client_updater/updater_log.h"

#include "client_updater/app_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace quorvane::updater {

UpdaterLog::UpdaterLog(QString appDir) : appDir_(std::move(appDir)) {}

QString UpdaterLog::path() const {
    return QDir(appDir_).filePath(kLogFileName);
}

void UpdaterLog::clearLog() const {
    try {
        AppFiles(appDir_).discard(kLogFileName);
    } catch (...) {
    }
}

void UpdaterLog::log(const QString& text) const {
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss") + " -- " + text + "\r\n";
    file.write(line.toUtf8());
}

} // namespace quorvane::updater
