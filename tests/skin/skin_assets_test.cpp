#include "skin/skin_resources.h"

#include <QImage>
#include <QMovie>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvane {
namespace {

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
