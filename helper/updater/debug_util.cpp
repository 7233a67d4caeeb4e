/*
 * Appends time-stamped lines to a log file in the given application directory, opening it for each
 * line; a log that cannot be deleted or opened is passed over silently.
 */
#include "helper/updater/debug_util.h"

#include "helper/updater/file_util.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace quorvane::updater {

DebugUitl::DebugUitl(QString appDir) : appDir_(std::move(appDir)) {}

QString DebugUitl::path() const {
    return QDir(appDir_).filePath(kLogFileName);
}

void DebugUitl::clearLog() const {
    try {
        FileUitl(appDir_).deleteFile(kLogFileName);
    } catch (...) {
    }
}

void DebugUitl::log(const QString& text) const {
    // Local, so its destructor flushes and closes the file when log returns.
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss") + " -- " + text + "\r\n";
    file.write(line.toUtf8());
}

} // namespace quorvane::updater
