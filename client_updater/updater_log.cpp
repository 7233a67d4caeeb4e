#include "client_updater/updater_log.h"

#include "client_updater/app_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <exception>

namespace quorvane::updater {

UpdaterLog::UpdaterLog(QString appDir) : appDir_(std::move(appDir)) {}

QString UpdaterLog::Path() const {
    return QDir(appDir_).filePath(kLogFileName);
}

void UpdaterLog::ClearLog() const {
    // A log that cannot be cleared keeps the earlier run's lines; this run's follow them, after
    // a line that says why.
    try {
        AppFiles(appDir_).Discard(kLogFileName);
    } catch (const std::exception& e) {
        Log(QStringLiteral("the earlier log could not be cleared: ") + QString::fromUtf8(e.what()));
    }
}

void UpdaterLog::Log(const QString& text) const {
    QFile file(Path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss") + " -- " + text + "\r\n";
    file.write(line.toUtf8());
}

} // namespace quorvane::updater
