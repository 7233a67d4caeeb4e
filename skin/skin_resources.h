#pragma once
// The skin pictures are compiled into the GUI library as Qt resources under ":/skin/":
//   dlqbg.png                       background of the login window (1199 x 703, alpha)
//   closeup/closeover/closedown.png  login close button faces, 29 x 55
//   miniup/miniover/minidown.png     login minimise button faces, 29 x 56
//   tray32.png, tray16.png           tray icon
//   gameicon24.png                   game window title icon
//   titlebar.png                     game window title-bar strip, 24 high, tiles horizontally
//   game_<b>up/over/down.png         game title-bar buttons, 18 x 18, <b> one of
//                                    menu, tuopan, min, max, huifu, close
//   gifres.gif                       desktop animation, 89 x 54, 10 frames, loops forever
// A static library drops resource objects nobody references, so every user of these
// pictures calls InitSkinResources() first (cheap after the first call).
#include <QImage>
#include <QString>

namespace quorvane {

void InitSkinResources();

// ":/skin/<name>.<kind>", e.g. SkinResourcePath("dlqbg", "png").
QString SkinResourcePath(const QString& name, const QString& kind);

// A skin picture (or any PNG or BMP file) read by Qt's own PNG reader, or its BMP reader for a
// bitmap, as a button's face may be one. Qt would otherwise ask every image plug-in installed
// whether it reads the format first, loading them all: some milliseconds of the start. Null when
// the picture is missing or broken.
QImage ReadSkinPicture(const QString& path);

} // namespace quorvane
