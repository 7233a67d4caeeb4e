// The launcher decodes its background while the main thread constructs the application object.
// This program has no application object of its own, so each round starts the decode and then
// builds and tears one down, as the launcher's start does. A decode that reaches into Qt's
// plug-in paths races with that construction; the race is rare (a few launcher starts in a
// hundred crashed) and Qt's side of it is invisible to the thread sanitizer, so this is a
// guard that catches it only now and then: the decode's own code has no Qt in it.
#include "skin/picture_preload.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(PicturePreloadAtStart, DecodesWhileTheApplicationObjectIsBuilt) {
    static const QString kBackground = QStringLiteral(":/skin/dlqbg.png");
    int argc = 1;
    char name[] = "test_skin_start";
    char* argv[] = {name, nullptr};
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        PicturePreload preload(kBackground);
        QGuiApplication app(argc, argv);
        std::optional<QImage> picture = TakePreloadedPicture(kBackground);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(1199, 703));
        EXPECT_EQ(picture->format(), QImage::Format_ARGB32_Premultiplied);
    }
}

} // namespace
} // namespace quorvane
