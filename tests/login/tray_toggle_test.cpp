#include "login/tray_toggle.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvane {
namespace {

struct Gesture {
    const char* what;
    std::vector<std::pair<TrayActivation, std::int64_t>> events;
    int toggles;
};

TEST(TrayToggle, EveryGestureTogglesOnce) {
    constexpr int kInterval = 400;
    const std::vector<Gesture> cases = {
        {"a click on a tray that reports single activations", {{TrayActivation::Single, 1000}}, 1},
        {"a double-click reported as single then double",
         {{TrayActivation::Single, 1000}, {TrayActivation::Double, 1250}},
         1},
        {"a tray that reports only double-clicks", {{TrayActivation::Double, 1000}}, 1},
        {"two double-clicks far apart on such a tray",
         {{TrayActivation::Double, 1000}, {TrayActivation::Double, 5000}},
         2},
        {"two clicks far apart", {{TrayActivation::Single, 1000}, {TrayActivation::Single, 3000}}, 2},
        {"a late double after a click", {{TrayActivation::Single, 1000}, {TrayActivation::Double, 1401}}, 2},
        {"two double-clicks in a row",
         {{TrayActivation::Single, 1000},
          {TrayActivation::Double, 1200},
          {TrayActivation::Single, 2000},
          {TrayActivation::Double, 2200}},
         2},
        {"the context menu and the middle button", {{TrayActivation::Other, 1000}}, 0},
    };
    for (const Gesture& g : cases) {
        TrayToggle toggle;
        int n = 0;
        for (auto [kind, at] : g.events)
            n += toggle.Toggles(kind, at, kInterval);
        EXPECT_EQ(n, g.toggles) << g.what;
    }
}

} // namespace
} // namespace quorvane
