/*
 * Registers the embedded skin data once per process and reads pictures with a format chosen from
 * their first two bytes.
 */
#include "skin/skin_resources.h"

#include <QFile>
#include <QImageReader>
#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void InitSkinResourcesOnce() {
    Q_INIT_RESOURCE(skin);
}

namespace quorvane {

void InitSkinResources() {
    static const bool kDone = (InitSkinResourcesOnce(), true);
    (void)kDone;
}

QImage ReadSkinPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // peek leaves the file position at 0, so the reader still gets the whole header. Anything not
    // starting with BM is tried as PNG.
    QImageReader reader(&file, file.peek(2) == "BM" ? QByteArrayLiteral("bmp") : QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QString SkinResourcePath(const QString& name, const QString& kind) {
    return QStringLiteral(":/skin/") + name + QLatin1Char('.') + kind;
}

} // namespace quorvane
