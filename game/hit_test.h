#pragma once
// Which part of the borderless game window's frame a point is on.
namespace quorvane {

enum class HitZone {
    kClient, // not on the frame: the default handling (the window may be dragged here)
    kTopLeft,
    kBottomRight,
    kTopRight,
    kBottomLeft,
    kTop,
    kLeft,
    kRight,
    kBottom,
};

// Window coordinates; `width` × `height` is the window size. Corners are 10 pixels square,
// edges 3 pixels thick; the first matching rectangle wins, so corners come before edges.
// A window whose size is fixed or that is maximised has no frame to pull at.
HitZone GameHitTest(int x, int y, int width, int height, bool fixedSizeMode, bool maximised);

} // namespace quorvane
