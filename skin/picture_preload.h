#pragma once
// Decodes a skin picture on a thread of its own while start-up does other work (the
// background picture takes tens of milliseconds to decode, about as long as the
// application object takes to construct). The window that shows the picture takes the
// decoded image; when the preload failed or never ran it loads the picture itself, with
// its own error messages.
#include <QImage>
#include <QString>
#include <future>
#include <optional>

namespace quorvane {

class PicturePreload {
public:
    // Starts decoding the picture resource at `path` into premultiplied ARGB.
    explicit PicturePreload(const QString& path);
    // Waits for an unclaimed decode to end.
    ~PicturePreload();
    PicturePreload(const PicturePreload&) = delete;
    PicturePreload& operator=(const PicturePreload&) = delete;
};

// The decoded picture of a running or finished preload of `path`, once; nothing when no
// preload of that path exists or its decode failed.
std::optional<QImage> TakePreloadedPicture(const QString& path);

} // namespace quorvane
