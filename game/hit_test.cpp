/*
 * Maps a point in window coordinates to the edge or corner a drag there would resize, or to
 * kClient.
 */
#include "game/hit_test.h"

namespace quorvane {
namespace {

constexpr int kCorner = 10;
constexpr int kEdge = 3;

struct Zone {
    int left, top, right, bottom;
    HitZone answer;
};

} // namespace

HitZone GameHitTest(int x, int y, int w, int h, bool fixedSizeMode, bool maximised) {
    if (fixedSizeMode || maximised)
        return HitZone::kClient;
    const Zone table[] = {
        {0, 0, kCorner, kCorner, HitZone::kTopLeft},
        {w - kCorner, h - kCorner, w, h, HitZone::kBottomRight},
        {w - kCorner, 0, w, kCorner, HitZone::kTopRight},
        {0, h - kCorner, kCorner, h, HitZone::kBottomLeft},
        {kEdge, 0, w - kEdge, kEdge, HitZone::kTop},
        {0, kEdge, kEdge, h - kEdge, HitZone::kLeft},
        {w - kEdge, kEdge, w, h - kEdge, HitZone::kRight},
        {kEdge, h - kEdge, w - kEdge, h, HitZone::kBottom},
    };
    // The first match wins, so corners beat the edge strips they overlap: at 1024 × 600, (5, 1)
    // gives kTopLeft and (12, 1) gives kTop.
    for (const Zone& z : table)
        if (z.left <= x && x < z.right && z.top <= y && y < z.bottom)
            return z.answer;
    return HitZone::kClient;
}

} // namespace quorvane
