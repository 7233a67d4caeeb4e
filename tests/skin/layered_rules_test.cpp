/*
 * Checks three calculations with plain numbers and no window: opacity from a percentage, whether
 * and where the login window should move, and the corner that centres a window on a screen.
 * Opacity and centring both round a half to the even neighbour.
 */
#include "skin/layered_rules.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(ConstantOpacity, RoundsHalvesToEvenAndClampsOutOfRange) {
    struct Case {
        int percent;
        int opacity;
    };
    // The value is 255 * percent / 100, so 10 gives 25.5 and then 26, while 1 gives 2.55 and then
    // 3. Negative percentages yield 255, fully opaque, and not 0.
    const Case cases[] = {
        {100, 255}, {50, 128}, {10, 26}, {1, 3},     {30, 76}, // 76.5 -> 76
        {70, 178},                                             // 178.5 -> 178
        {90, 230},                                             // 229.5 -> 230
        {2, 5},     {99, 252}, {0, 0},   {150, 255}, {101, 255}, {-5, 255}, {-1, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstantOpacity(c.percent), c.opacity) << "percent " << c.percent;
}

// The flags are visible and forced, followed by the login and background positions. An empty
// result means no move.
TEST(FollowTarget, MovesOnlyWhenVisibleAndNeededOrForced) {
    const SkinPoint bg{300, 200};
    const SkinPoint apart{10, 20};
    EXPECT_FALSE(FollowTarget(false, true, apart, bg)) << "a hidden background never moves the login window";
    EXPECT_FALSE(FollowTarget(false, false, apart, bg));
    EXPECT_FALSE(FollowTarget(true, false, bg, bg)) << "the timer leaves windows that already agree alone";
    EXPECT_EQ(FollowTarget(true, true, bg, bg), bg);
    EXPECT_EQ(FollowTarget(true, false, apart, bg), bg);
    EXPECT_EQ(FollowTarget(true, false, SkinPoint{300, 201}, bg), bg) << "one axis apart is enough";
}

TEST(CentredOrigin, CentresWithHalvesToEven) {
    struct Case {
        SkinPoint origin, screen, window, expected;
    };
    // Each axis is origin + (screen - window) / 2, so the screen starting at 1920 gives 1920 +
    // 360.5, rounded to 2280. A window larger than its screen gets a negative corner, not one held
    // at 0.
    const Case cases[] = {
        {{0, 0}, {1920, 1080}, {1199, 703}, {360, 188}}, // 360.5, 188.5
        {{0, 0}, {1366, 768}, {1199, 703}, {84, 32}},    // 83.5 -> 84, 32.5 -> 32
        {{0, 0}, {1280, 800}, {1200, 700}, {40, 50}},    {{1920, 0}, {1920, 1080}, {1199, 703}, {2280, 188}},
        {{0, 0}, {800, 600}, {1199, 703}, {-200, -52}}, // -199.5 -> -200, -51.5 -> -52
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredOrigin(c.origin, c.screen, c.window), c.expected)
            << c.screen.x << "x" << c.screen.y << " window " << c.window.x << "x" << c.window.y;
}

} // namespace
} // namespace quorvane
