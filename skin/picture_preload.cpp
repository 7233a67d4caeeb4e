#include "skin/picture_preload.h"

#include "skin/skin_resources.h"

#include <QFile>
#include <mutex>

namespace quorvane {
namespace {

struct Pending {
    QString path;
    std::future<QImage> image;
};

std::mutex& PendingLock() {
    static std::mutex lock;
    return lock;
}

std::optional<Pending>& PendingSlot() {
    static std::optional<Pending> slot;
    return slot;
}

QImage Decode(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImage picture;
    if (!picture.loadFromData(file.readAll()))
        return {};
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

PicturePreload::PicturePreload(const QString& path) {
    InitSkinResources();
    std::lock_guard guard(PendingLock());
    PendingSlot() = Pending{path, std::async(std::launch::async, Decode, path)};
}

PicturePreload::~PicturePreload() {
    std::optional<Pending> left;
    {
        std::lock_guard guard(PendingLock());
        left.swap(PendingSlot());
    }
    if (left && left->image.valid())
        left->image.wait();
}

std::optional<QImage> TakePreloadedPicture(const QString& path) {
    std::optional<Pending> pending;
    {
        std::lock_guard guard(PendingLock());
        if (!PendingSlot() || PendingSlot()->path != path)
            return std::nullopt;
        pending.swap(PendingSlot());
    }
    QImage image = pending->image.get();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace quorvane
