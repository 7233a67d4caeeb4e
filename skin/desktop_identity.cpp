/*
 * Publishes the application's icon, assembled from seven sizes of one skin picture, and its
 * desktop entry name.
 */
#include "skin/desktop_identity.h"

#include "skin/skin_resources.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

namespace quorvane {

void ApplyDesktopEntryName() {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryName));
}

void ApplyDesktopIdentity() {
    InitSkinResources();
    QIcon icon;
    // A size whose picture is missing yields a null pixmap, which QIcon skips.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(ReadSkinPicture(
            SkinResourcePath(QStringLiteral("icons/quorvane-%1").arg(size), QStringLiteral("png")))));
    QGuiApplication::setWindowIcon(icon);
    ApplyDesktopEntryName();
}

} // namespace quorvane
