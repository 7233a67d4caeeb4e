/*
 * Carries out the updater's file operations under one application directory. Each method passes
 * its path through Resolve first, then works on the file system directly; the object holds nothing
 * but the directory, so calls do not depend on each other. Failures go through Raise, except in
 * Exists, which just answers.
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

[[noreturn]] void Raise(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

} // namespace

AppFiles::AppFiles(QString appDir) : appDir_(std::move(appDir)) {}

QString AppFiles::Resolve(const QString& path) const {
    // QDir::filePath returns an absolute path unchanged, so only relative ones land under appDir_.
    return QDir(appDir_).filePath(path);
}

bool AppFiles::Exists(const QString& path) const {
    return QFileInfo::exists(Resolve(path));
}

void AppFiles::WriteFile(const QByteArray& bytes, const QString& path) const {
    QString full = Resolve(path);
    if (!QDir().mkpath(QFileInfo(full).absolutePath()))
        Raise("cannot create the folder of " + full);
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Raise("cannot write " + full + ": " + file.errorString());
    // The flush brings out errors of buffered data, such as a full disk, while they can still be
    // thrown; the destructor would drop them.
    if (file.write(bytes) != bytes.size() || !file.flush())
        Raise("cannot write " + full + ": " + file.errorString());
}

QString AppFiles::Sha256Of(const QString& path) const {
    QString full = Resolve(path);
    QFile file(full);
    if (!file.open(QIODevice::ReadOnly))
        Raise("cannot read " + full + ": " + file.errorString());
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, and a partly read file would otherwise get a
    // valid-looking digest.
    if (file.error() != QFileDevice::NoError)
        Raise("cannot read " + full + ": " + file.errorString());
    return QString::fromStdString(Sha256Hex(std::string_view(bytes.constData(), bytes.size())));
}

void AppFiles::Discard(const QString& path) const {
    QString full = Resolve(path);
    QFileInfo info(full);
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (!info.exists() && !info.isSymLink())
        return;
    // Qt's trash needs the user's data folder to exist; without it the file lands in odd places.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (QFile::moveToTrash(full))
        return;
    if (!QFile::remove(full))
        Raise("cannot remove " + full);
}

void AppFiles::MoveFile(const QString& from, const QString& to) const {
    QString source = Resolve(from);
    QString target = Resolve(to);
    // QFile::rename refuses to overwrite, so an existing target has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        Raise("cannot replace " + target);
    if (!QFile::rename(source, target))
        Raise("cannot move " + source + " to " + target);
}

void AppFiles::MakeExecutable(const QString& path) const {
    QFile file(Resolve(path));
    // Added to the present permissions, so none is lost: 0600 becomes 0755.
    auto permissions = file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                       QFileDevice::ExeOther;
    if (!file.setPermissions(permissions))
        Raise("cannot make " + file.fileName() + " executable");
}

} // namespace quorvane::updater
