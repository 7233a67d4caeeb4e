/*
 * Holds the project's own PNG decoder to Qt's result, pixel for pixel, on generated images and on
 * the skin's pictures. Images are encoded to PNG in memory, then the same bytes go through both
 * decoders and are compared as premultiplied 32-bit words. For input the decoder doesn't take, the
 * tests expect an empty result instead of different or partial pixels.
 */
#include "skin/png_decode.h"
#include "skin/skin_resources.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <span>
#include <zlib.h>

namespace quorvane {
namespace {

// The span only views the array's memory, so the array must outlive it. A temporary passed inside
// a single call expression lives long enough.
std::span<const unsigned char> Bytes(const QByteArray& data) {
    return {reinterpret_cast<const unsigned char*>(data.constData()), static_cast<std::size_t>(data.size())};
}

QByteArray AsPng(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns one.
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return out;
}

// What the window gets when it decodes the picture itself.
QImage QtDecode(const QByteArray& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(png));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// An ASSERT here leaves only this helper, so the caller goes on to its next picture. Stopping at
// the first differing pixel keeps one bad picture from reporting thousands of failures.
void ExpectSamePixels(const QByteArray& png) {
    const std::optional<PremultipliedPicture> ours = DecodePngPremultiplied(Bytes(png));
    ASSERT_TRUE(ours);
    const QImage qt = QtDecode(png);
    ASSERT_EQ(ours->width, qt.width());
    ASSERT_EQ(ours->height, qt.height());
    for (int y = 0; y < qt.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(qt.constScanLine(y));
        for (int x = 0; x < qt.width(); ++x)
            ASSERT_EQ(ours->pixels[std::size_t(y) * ours->width + x], row[x]) << "at " << x << "," << y;
    }
}

// Every alpha value against every colour value, so the premultiply's rounding is covered whole.
QImage AllAlphas(QImage::Format format) {
    QImage image(256, 64, QImage::Format_ARGB32);
    // Column x has alpha x, so each row runs through all 256 alphas. At (128, 1) the colour is red
    // 129, green 132, blue 127.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) & 0xff, (x + y * 4) & 0xff, (255 - x) & 0xff, x));
    return image.convertToFormat(format);
}

TEST(PngDecode, GivesTheSamePixelsAsQtForEveryKindOfPng) {
    QImage palette(40, 30, QImage::Format_Indexed8);
    palette.setColorTable(
        {qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 128), qRgba(10, 200, 30, 255), qRgba(9, 9, 9, 3)});
    // On an indexed image setPixel takes an index into the colour table, so the table must be set
    // first. The diagonal pattern uses all four entries, with alphas 0, 128, 255 and 3.
    for (int y = 0; y < palette.height(); ++y)
        for (int x = 0; x < palette.width(); ++x)
            palette.setPixel(x, y, (x + y) % 4);
    const struct {
        const char* label;
        QImage image;
    } cases[] = {
        {"RGBA, every alpha", AllAlphas(QImage::Format_ARGB32)},
        {"RGB without alpha", AllAlphas(QImage::Format_RGB32)},
        {"grey", AllAlphas(QImage::Format_Grayscale8)},
        {"palette with alpha", palette},
        {"one pixel", QImage(1, 1, QImage::Format_ARGB32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectSamePixels(AsPng(c.image));
    }
}

TEST(PngDecode, GivesTheSamePixelsAsQtForTheSkinsPictures) {
    InitSkinResources();
    const QStringList names = QDir(QStringLiteral(":/skin")).entryList({QStringLiteral("*.png")});
    // With an empty list the loop would check nothing and the test would still pass.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(QStringLiteral(":/skin/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ExpectSamePixels(file.readAll());
    }
}

// Pictures whose pixels libpng's reader would change are left to Qt's own decode.
TEST(PngDecode, LeavesSixteenBitAndGammaPicturesToQt) {
    // A gAMA chunk of gamma 1.0 right after the header.
    QByteArray gammaPng = AsPng(AllAlphas(QImage::Format_ARGB32));
    const QByteArray body = QByteArray("gAMA") + QByteArray::fromHex("000186a0");
    // A PNG chunk's checksum covers its type and data but not its length field.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), body.size());
    // The length counts only the four data bytes. Like the checksum appended below, it is stored
    // with the high byte first.
    QByteArray chunk = QByteArray::fromHex("00000004") + body;
    for (int shift : {24, 16, 8, 0})
        chunk.append(char((crc >> shift) & 0xff));
    // The 8-byte signature, then the header chunk: 4 length, 4 type, 13 data and 4 checksum bytes.
    // Gamma has to come before the palette and pixel data.
    constexpr int kAfterHeader = 8 + 25;
    gammaPng.insert(kAfterHeader, chunk);
    // Qt still reads the altered file, so the refusal below is due to the gamma and not to a badly
    // built chunk.
    ASSERT_FALSE(QImage::fromData(gammaPng).isNull());
    ASSERT_TRUE(gammaPng.contains("gAMA"));
    EXPECT_FALSE(DecodePngPremultiplied(Bytes(gammaPng)));
    EXPECT_FALSE(DecodePngPremultiplied(Bytes(AsPng(AllAlphas(QImage::Format_RGBA64)))));
    EXPECT_FALSE(DecodePngPremultiplied(Bytes(AsPng(AllAlphas(QImage::Format_Grayscale16)))));
}

TEST(PngDecode, RefusesWhatIsNotAWholePng) {
    const QByteArray whole = AsPng(AllAlphas(QImage::Format_ARGB32));
    // The input breaks off at different depths: no bytes, no chunk after the signature, half of a
    // real file. The cut file has a valid header, so its size is known, yet no partly filled
    // picture may come back.
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"signature only", whole.left(8)},
        {"cut in its pixels", whole.left(whole.size() / 2)},
        {"garbage after the signature", QByteArray("\x89PNG\r\n\x1a\n garbage")},
        {"another format", QByteArray("GIF89a\x01\x00\x01\x00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(DecodePngPremultiplied(Bytes(c.bytes)));
    }
}

} // namespace
} // namespace quorvane
