#pragma once
// Arithmetic of the layered background window, kept free of Qt so it is testable headless.
#include <optional>

namespace quorvane {

struct SkinPoint {
    int x = 0;
    int y = 0;
    bool operator==(const SkinPoint&) const = default;
};

// Constant opacity (0..255) for an opacity in percent: out-of-range percentages mean 100,
// then percent * 255 / 100 rounded to the nearest integer, halves to the even neighbour.
int ConstantOpacity(int percent);

// Where the login window must go so that it sits on the background, or nothing when it
// stays: a hidden background leaves it alone, and without `force` it is only moved once
// the two positions differ.
std::optional<SkinPoint> FollowTarget(bool backgroundVisible, bool force, SkinPoint login,
                                      SkinPoint background);

// Top-left corner that centres a window of `windowSize` on a screen at `screenOrigin` of
// `screenSize` (halves rounded to even, the same rule the login window centres itself by,
// so the two windows never disagree by a pixel).
SkinPoint CentredOrigin(SkinPoint screenOrigin, SkinPoint screenSize, SkinPoint windowSize);

} // namespace quorvane
