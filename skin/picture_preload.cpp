#include "skin/picture_preload.h"

#include "os/file_reader.h"
#include "skin/png_decode.h"
#include "skin/skin_resources.h"

#include <QResource>
#include <mutex>

namespace quorvane {
namespace {

// The decode thread runs while the main thread constructs the application object, so it makes
// no Qt call at all: the bytes of a Qt resource are found before it starts, a file on disk is
// read with the standard library, and the pixels become a QImage only when the window takes
// them on the main thread.
struct Pending {
    QString path;
    std::future<std::optional<PremultipliedPicture>> picture;
};

std::mutex& PendingLock() {
    static std::mutex lock;
    return lock;
}

std::optional<Pending>& PendingSlot() {
    static std::optional<Pending> slot;
    return slot;
}

std::optional<PremultipliedPicture> DecodeFile(const std::string& path) {
    RegularFileReader reader(path);
    if (!reader.IsOpen())
        return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char piece[64 * 1024];
    for (long got; (got = reader.Read(piece, sizeof piece)) != 0;) {
        if (got < 0)
            return std::nullopt;
        bytes.insert(bytes.end(), piece, piece + got);
    }
    return DecodePngPremultiplied(bytes);
}

std::future<std::optional<PremultipliedPicture>> StartDecode(const QString& path) {
    if (!path.startsWith(QLatin1Char(':')))
        return std::async(std::launch::async, DecodeFile, path.toStdString());
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        // Registered resource data stays where it is for the life of the program.
        const std::span<const unsigned char> bytes(resource.data(),
                                                   static_cast<std::size_t>(resource.size()));
        return std::async(std::launch::async, [bytes] { return DecodePngPremultiplied(bytes); });
    }
    const QByteArray unpacked = resource.uncompressedData();
    std::vector<unsigned char> bytes(unpacked.begin(), unpacked.end());
    return std::async(std::launch::async,
                      [bytes = std::move(bytes)] { return DecodePngPremultiplied(bytes); });
}

QImage ToImage(PremultipliedPicture picture) {
    auto* pixels = new std::vector<std::uint32_t>(std::move(picture.pixels));
    return QImage(
        reinterpret_cast<const uchar*>(pixels->data()), picture.width, picture.height,
        picture.width * static_cast<int>(sizeof(std::uint32_t)), QImage::Format_ARGB32_Premultiplied,
        [](void* owned) { delete static_cast<std::vector<std::uint32_t>*>(owned); }, pixels);
}

} // namespace

PicturePreload::PicturePreload(const QString& path) {
    InitSkinResources();
    std::lock_guard guard(PendingLock());
    PendingSlot() = Pending{path, StartDecode(path)};
}

PicturePreload::~PicturePreload() {
    std::optional<Pending> left;
    {
        std::lock_guard guard(PendingLock());
        left.swap(PendingSlot());
    }
    if (left && left->picture.valid())
        left->picture.wait();
}

std::optional<QImage> TakePreloadedPicture(const QString& path) {
    std::optional<Pending> pending;
    {
        std::lock_guard guard(PendingLock());
        if (!PendingSlot() || PendingSlot()->path != path)
            return std::nullopt;
        pending.swap(PendingSlot());
    }
    if (!pending->picture.valid())
        return std::nullopt;
    std::optional<PremultipliedPicture> picture = pending->picture.get();
    if (!picture)
        return std::nullopt;
    return ToImage(std::move(*picture));
}

} // namespace quorvane
