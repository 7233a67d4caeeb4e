#include "skin/skin_resources.h"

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

QString SkinResourcePath(const QString& name, const QString& kind) {
    return QStringLiteral(":/skin/") + name + QLatin1Char('.') + kind;
}

} // namespace quorvane
