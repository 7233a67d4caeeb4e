/*
 * Turns the profile text into ten integers and those into placement decisions. Zero stands for
 * "not set" throughout, so a missing or malformed number and a written 0 have the same effect.
 */
#include "base/layout_profile.h"

#include "base/ini_file.h"

namespace quorvane {

LayoutProfile ReadLayoutProfile(std::string_view text) {
    IniDocument doc(text);
    auto get = [&](const char* key) { return doc.ReadInteger("iesetup", key, 0); };
    LayoutProfile l;
    l.x = get("x");
    l.y = get("y");
    l.w = get("w");
    l.h = get("h");
    l.verx = get("verx");
    l.very = get("very");
    l.closex = get("closex");
    l.closey = get("closey");
    l.minx = get("minx");
    l.miny = get("miny");
    return l;
}

LayoutPlan PlanLayout(const LayoutProfile& l) {
    LayoutPlan plan;
    // One zero drops the whole rectangle: x=0, y=40, w=800, h=600 leaves the browser as designed.
    if (l.x != 0 && l.y != 0 && l.w != 0 && l.h != 0)
        plan.browser = Rect{l.x, l.y, l.w, l.h};
    if (l.verx != 0 && l.very != 0) {
        // Either negative hides the label, but only when both are non-zero: -1 and 20 hide it, -1
        // and 0 change nothing.
        if (l.verx < 0 || l.very < 0)
            plan.hideVersionLabel = true;
        else
            plan.versionLabel = Point{l.verx, l.very};
    }
    if (l.closex != 0 && l.closey != 0)
        plan.closeButton = Point{l.closex, l.closey};
    if (l.minx != 0 && l.miny != 0)
        plan.minimiseButton = Point{l.minx, l.miny};
    return plan;
}

} // namespace quorvane
