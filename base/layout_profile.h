#pragma once
// The embedded layout profile ("iesetup" section): where the login window puts its browser,
// version label and buttons.
#include "base/geometry.h"

#include <optional>
#include <string_view>

namespace quorvane {

struct LayoutProfile {
    int x = 0, y = 0, w = 0, h = 0;
    int verx = 0, very = 0;
    int closex = 0, closey = 0;
    int minx = 0, miny = 0;
};
LayoutProfile ReadLayoutProfile(std::string_view text);

// What the login window does with the layout profile; unset parts stay as designed.
struct LayoutPlan {
    std::optional<Rect> browser;
    bool hideVersionLabel = false;
    std::optional<Point> versionLabel;
    std::optional<Point> closeButton;
    std::optional<Point> minimiseButton;
};
LayoutPlan PlanLayout(const LayoutProfile& l);

} // namespace quorvane
