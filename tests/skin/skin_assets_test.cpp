#include "skin/skin_resources.h"

#include <QFile>
#include <QImage>
#include <QMovie>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Converting first gives pictures without an alpha channel an alpha of 255 everywhere. A null
// image has no rows and would count as opaque, so callers check for null beforehand.
bool FullyOpaque(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 255)
                return false;
    return true;
}

// Every picture the windows load by name is in the resource with the size its window expects.
// Button faces drawn on the colour-keyed login window must be opaque, or their soft edges
// would blend with the key colour.
TEST(SkinAssets, ArePresentWithTheirSizes) {
    InitSkinResources();
    struct Case {
        std::string name;
        QSize size;
        bool opaque;
    };
    std::vector<Case> cases = {
        {"dlqbg", {1199, 703}, false},   {"closeup", {29, 55}, true}, {"closeover", {29, 55}, true},
        {"closedown", {29, 55}, true},   {"miniup", {29, 56}, true},  {"miniover", {29, 56}, true},
        {"minidown", {29, 56}, true},    {"tray32", {32, 32}, false}, {"tray16", {16, 16}, false},
        {"gameicon24", {24, 24}, false},
    };
    for (const char* button : {"menu", "tuopan", "min", "max", "huifu", "close"})
        for (const char* face : {"up", "over", "down"})
            cases.push_back({std::string("game_") + button + face, {18, 18}, true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image(SkinResourcePath(QString::fromStdString(c.name), QStringLiteral("png")));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        if (c.opaque) {
            EXPECT_TRUE(FullyOpaque(image));
        }
    }
    const QImage strip(SkinResourcePath(QStringLiteral("titlebar"), QStringLiteral("png")));
    EXPECT_EQ(strip.height(), 24);

    const QImage bg(SkinResourcePath(QStringLiteral("dlqbg"), QStringLiteral("png")));
    EXPECT_TRUE(bg.hasAlphaChannel());
}

// A 2 x 1 bitmap of 24 bits: a red and a blue pixel, rows padded to four bytes.
QByteArray TwoPixelBitmap() {
    QByteArray b("BM", 2);
    auto le = [&b](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    le(62, 4), le(0, 4), le(54, 4);                               // file size, reserved, pixel offset
    le(40, 4), le(2, 4), le(1, 4), le(1, 2), le(24, 2), le(0, 4); // info header, no compression
    le(8, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
    b.append("\x00\x00\xff\xff\x00\x00\x00\x00", 8); // blue-green-red order
    return b;
}

bool MapsAnImagePlugin() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// The skin's pictures are read by Qt's own readers, the format told by the content, and no image
// plug-in is loaded for them (this test runs in a process of its own).
TEST(SkinPicture, IsReadByTheBuiltInReaderItsContentCallsFor) {
    InitSkinResources();
    QTemporaryDir dir;
    const QString bitmap = dir.filePath(QStringLiteral("face.png")); // a bitmap, whatever its name
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile f(bitmap);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TwoPixelBitmap());
    f.close();
    QFile g(broken);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("\x89PNG\r\n\x1a\n and then nothing of a picture");
    g.close();
    ASSERT_FALSE(MapsAnImagePlugin()) << "an image plug-in was loaded before the test";

    const QImage png = ReadSkinPicture(SkinResourcePath(QStringLiteral("closeup"), QStringLiteral("png")));
    EXPECT_EQ(png.size(), QSize(29, 55));
    const QImage bmp = ReadSkinPicture(bitmap);
    ASSERT_EQ(bmp.size(), QSize(2, 1));
    EXPECT_EQ(bmp.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(bmp.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_TRUE(ReadSkinPicture(broken).isNull());
    EXPECT_TRUE(ReadSkinPicture(dir.filePath(QStringLiteral("missing.png"))).isNull());
    EXPECT_FALSE(MapsAnImagePlugin()) << "the pictures loaded the image plug-ins";
}

TEST(SkinAssets, DesktopAnimationIsATenFrameEndlessLoop) {
    InitSkinResources();
    QMovie movie(SkinResourcePath(QStringLiteral("gifres"), QStringLiteral("gif")));
    ASSERT_TRUE(movie.isValid());
    EXPECT_EQ(movie.frameCount(), 10);
    EXPECT_EQ(movie.loopCount(), -1);
    ASSERT_TRUE(movie.jumpToFrame(0));
    EXPECT_EQ(movie.currentImage().size(), QSize(89, 54));
}

} // namespace
} // namespace quorvane
