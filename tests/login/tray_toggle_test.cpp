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
        {"a click on a tray that reports single activations", {{TrayActivation::kSingle, 1000}}, 1},
        {"a double-click reported as single then double",
         {{TrayActivation::kSingle, 1000}, {TrayActivation::kDouble, 1250}},
         1},
        {"a tray that reports only double-clicks", {{TrayActivation::kDouble, 1000}}, 1},
        {"two double-clicks far apart on such a tray",
         {{TrayActivation::kDouble, 1000}, {TrayActivation::kDouble, 5000}},
         2},
        {"two clicks far apart", {{TrayActivation::kSingle, 1000}, {TrayActivation::kSingle, 3000}}, 2},
        {"a late double after a click",
         {{TrayActivation::kSingle, 1000}, {TrayActivation::kDouble, 1401}},
         2},
        {"two double-clicks in a row",
         {{TrayActivation::kSingle, 1000},
          {TrayActivation::kDouble, 1200},
          {TrayActivation::kSingle, 2000},
          {TrayActivation::kDouble, 2200}},
         2},
        {"the context menu and the middle button", {{TrayActivation::kOther, 1000}}, 0},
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
