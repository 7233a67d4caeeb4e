#include "skin/layered_rules.h"

namespace quorvane {
namespace {

// num / den for den > 0, rounded to the nearest integer with halves to the even neighbour.
long long DivRoundHalfEven(long long num, long long den) {
    long long q = num / den;
    long long r = num % den;
    if (r < 0) { // floor division, so that the remainder is in [0, den)
        q -= 1;
        r += den;
    }
    if (2 * r > den || (2 * r == den && q % 2 != 0))
        q += 1;
    return q;
}

} // namespace

int ConstantOpacity(int percent) {
    if (percent < 0 || percent > 100)
        percent = 100;
    return static_cast<int>(DivRoundHalfEven(static_cast<long long>(percent) * 255, 100));
}

std::optional<SkinPoint> FollowTarget(bool backgroundVisible, bool force, SkinPoint login,
                                      SkinPoint background) {
    if (!backgroundVisible)
        return std::nullopt;
    if (!force && login == background)
        return std::nullopt;
    return background;
}

SkinPoint CentredOrigin(SkinPoint screenOrigin, SkinPoint screenSize, SkinPoint windowSize) {
    return {screenOrigin.x + static_cast<int>(DivRoundHalfEven(screenSize.x - windowSize.x, 2)),
            screenOrigin.y + static_cast<int>(DivRoundHalfEven(screenSize.y - windowSize.y, 2))};
}

} // namespace quorvane
