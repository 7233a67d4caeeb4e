#pragma once

#include <QByteArray>
#include <QString>

namespace quorvane::updater {

// File operations of the updater; every path is relative to the application directory. Failures are
// thrown as std::runtime_error carrying a readable reason.
class AppFiles {
public:
    explicit AppFiles(QString appDir);

    QString Resolve(const QString& path) const;
    // Writes the file anew, creating its folder when needed.
    void WriteFile(const QByteArray& bytes, const QString& path) const;
    // Reads the whole file; returns its SHA-256 as lower-case hexadecimal text.
    QString Sha256Of(const QString& path) const;
    // Moves the file to the trash if it exists. Where the trash is unusable the file is removed, so a
    // file that must go (an unverified download) never stays in place.
    void Discard(const QString& path) const;
    // Moves with overwrite.
    void MoveFile(const QString& from, const QString& to) const;
    // Marks a downloaded program as runnable.
    void MakeExecutable(const QString& path) const;
    bool Exists(const QString& path) const;

private:
    QString appDir_;
};

} // namespace quorvane::updater
