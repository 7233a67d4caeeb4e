/*
 * Carries out the updater's file work below one application directory. Each operation first turns
 * its path into a full one through resolve, and a step that fails ends in raise, which throws with
 * the path in the message. The object holds nothing but the directory, so calls do not depend on
 * each other's state.
 */
#include "client_updater/app_files.h"

#include "client_updater/digest_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

namespace quorvane::updater {

namespace {

[[noreturn]] void raise(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

} // namespace

AppFiles::AppFiles(QString appDir) : appDir_(std::move(appDir)) {}

// Joins text only and does not look at the disk; an absolute path comes back as it is.
QString AppFiles::resolve(const QString& path) const {
    return QDir(appDir_).filePath(path);
}

bool AppFiles::exists(const QString& path) const {
    return QFileInfo::exists(resolve(path));
}

void AppFiles::writeFile(const QByteArray& bytes, const QString& path) const {
    QString full = resolve(path);
    if (!QDir().mkpath(QFileInfo(full).absolutePath()))
        raise("cannot create the folder of " + full);
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        raise("cannot write " + full + ": " + file.errorString());
    // Writes are buffered, so a full disk may show only at the flush; a short count is treated as
    // a failure too.
    if (file.write(bytes) != bytes.size() || !file.flush())
        raise("cannot write " + full + ": " + file.errorString());
}

QString AppFiles::sha256Of(const QString& path) const {
    QString full = resolve(path);
    QFile file(full);
    if (!file.open(QIODevice::ReadOnly))
        raise("cannot read " + full + ": " + file.errorString());
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so the error is checked before a digest of
    // partial content can be returned.
    if (file.error() != QFileDevice::NoError)
        raise("cannot read " + full + ": " + file.errorString());
    return QString::fromStdString(sha256Hex(std::string_view(bytes.constData(), bytes.size())));
}

void AppFiles::discard(const QString& path) const {
    QString full = resolve(path);
    QFileInfo info(full);
    // exists() follows links and is false for a dangling one; the second test lets such a link be
    // discarded as well. A path with nothing there is no failure.
    if (!info.exists() && !info.isSymLink())
        return;
    // Qt's trash needs the user's data folder to exist; without it the file lands in odd places.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (QFile::moveToTrash(full))
        return;
    if (!QFile::remove(full))
        raise("cannot remove " + full);
}

void AppFiles::moveFile(const QString& from, const QString& to) const {
    QString source = resolve(from);
    QString target = resolve(to);
    // QFile::rename does not overwrite, so an existing target has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        raise("cannot replace " + target);
    if (!QFile::rename(source, target))
        raise("cannot move " + source + " to " + target);
}

void AppFiles::makeExecutable(const QString& path) const {
    QFile file(resolve(path));
    // Bits are added to those already set, so none is lost: mode 0600 becomes 0755.
    auto permissions = file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                       QFileDevice::ExeOther;
    if (!file.setPermissions(permissions))
        raise("cannot make " + file.fileName() + " executable");
}

} // namespace quorvane::updater
