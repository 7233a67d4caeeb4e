#include "client_updater/stage_pictures.h"

#include "client_updater/asset_package.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>

namespace quorvane::updater {

namespace {

QImage BuiltInBackground() {
    QImage image(kStageWidth, kStageHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, kStageHeight);
    sky.setColorAt(0, QColor(0x1d, 0x23, 0x33));
    sky.setColorAt(1, QColor(0x07, 0x09, 0x0f));
    painter.fillRect(image.rect(), sky);
    // The trough the bar runs in.
    painter.setPen(QColor(0x5a, 0x46, 0x22));
    painter.setBrush(QColor(0x10, 0x10, 0x14));
    painter.drawRect(70, 28, kBarWidth + 3, kBarHeight + 3);
    return image;
}

QImage BuiltInBar() {
    QImage image(kBarWidth, kBarHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, kBarHeight);
    fill.setColorAt(0, QColor(0xff, 0xd0, 0x60));
    fill.setColorAt(0.5, QColor(0xff, 0xa2, 0x00));
    fill.setColorAt(1, QColor(0xb8, 0x6a, 0x00));
    painter.fillRect(image.rect(), fill);
    return image;
}

QImage DecodeEntry(const AssetEntries& entries, const char* name, QSize expected) {
    auto it = entries.find(name);
    if (it == entries.end())
        return {};
    QImage image = QImage::fromData(QByteArray::fromStdString(it->second));
    return image.size() == expected ? image : QImage();
}

} // namespace

StagePictures BuiltInStagePictures() {
    return {BuiltInBackground(), BuiltInBar(), false};
}

StagePictures LoadStagePictures(const QString& packagePath) {
    StagePictures pictures = BuiltInStagePictures();
    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly))
        return pictures;
    auto entries = ParseAssetPackage(file.readAll().toStdString());
    if (!entries)
        return pictures;
    QImage background = DecodeEntry(*entries, kAssetBackground, {kStageWidth, kStageHeight});
    QImage bar = DecodeEntry(*entries, kAssetBar, {kBarWidth, kBarHeight});
    if (!background.isNull())
        pictures.background = background;
    if (!bar.isNull())
        pictures.bar = bar;
    pictures.fromPackage = !background.isNull() && !bar.isNull();
    return pictures;
}

} // namespace quorvane::updater
