/*
 * Checks two decisions made from the display variables: whether a display can be reached, and
 * which Qt platform to request. Both take a DisplayEnvironment, whose socket lookup is a callback,
 * so the fixed set of sockets in Env decides the outcome and not the machine running the tests. An
 * empty platform in the second table means that Qt keeps its own choice.
 */
#include "app/display_environment.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace quorvane {
namespace {

// X display :0 and the Wayland socket wayland-0 exist; nothing else does.
DisplayEnvironment Env(std::string display, std::string wayland, std::string platform = "") {
    DisplayEnvironment env;
    env.display = std::move(display);
    env.waylandDisplay = std::move(wayland);
    env.runtimeDir = "/run/user/1000";
    env.qpaPlatform = std::move(platform);
    // Only full socket paths match. Display ":0.0" must therefore be reduced to X0, and
    // "wayland-0" must be joined to the runtime folder, before the lookup can succeed.
    env.socketExists = [](const std::string& path) {
        static const std::set<std::string> kSockets{"/tmp/.X11-unix/X0", "/run/user/1000/wayland-0",
                                                    "/tmp/elsewhere/wl"};
        return kSockets.count(path) > 0;
    };
    return env;
}

TEST(DisplayEnvironment, WhichEnvironmentsReachADisplay) {
    struct Case {
        const char* name;
        DisplayEnvironment env;
        bool reachable;
    };
    // Local names need their socket: ":7" would be X7, which is not in the set. "host:0" has no
    // local socket to look up and counts as reachable.
    const Case cases[] = {
        {"nothing set", Env("", ""), false},
        {"local X display", Env(":0", ""), true},
        {"local X display with screen", Env(":0.0", ""), true},
        {"X display whose socket is gone", Env(":7", ""), false},
        {"remote X display taken on trust", Env("host:0", ""), true},
        {"Wayland socket in the runtime folder", Env("", "wayland-0"), true},
        {"Wayland socket by absolute path", Env("", "/tmp/elsewhere/wl"), true},
        {"Wayland name without a socket", Env("", "wayland-9"), false},
        {"offscreen needs no display", Env("", "", "offscreen"), true},
        {"a fallback list with offscreen", Env("", "", "wayland;offscreen"), true},
        {"xcb alone still needs X", Env("", "", "xcb"), false},
        {"wayland-egl alone still needs Wayland", Env("", "", "wayland-egl"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayReachable(c.env), c.reachable) << c.name;

    // A relative Wayland name cannot be turned into a socket path without the runtime folder, so
    // the same name that passed in the table fails here.
    DisplayEnvironment noRuntimeDir = Env("", "wayland-0");
    noRuntimeDir.runtimeDir.clear();
    EXPECT_FALSE(DisplayReachable(noRuntimeDir));
}

TEST(DisplayEnvironment, PlatformChoice) {
    struct Case {
        const char* name;
        DisplayEnvironment env;
        const char* platform;
    };
    // Xwayland is preferred when both sockets exist. With ":5" the X5 socket is absent, so the
    // choice falls to the Wayland client although DISPLAY is set.
    const Case cases[] = {
        {"Wayland with Xwayland runs through Xwayland", Env(":0", "wayland-0"), "xcb"},
        {"Wayland alone runs as a Wayland client", Env("", "wayland-0"), "wayland"},
        {"Wayland whose Xwayland socket is gone", Env(":5", "wayland-0"), "wayland"},
        {"plain X11 is left to Qt", Env(":0", ""), ""},
        {"an explicit platform wins", Env(":0", "wayland-0", "wayland"), ""},
        {"nothing reachable is left to Qt", Env("", ""), ""},
    };
    for (const Case& c : cases) {
        PlatformChoice choice = ChoosePlatform(c.env);
        EXPECT_EQ(choice.platform, c.platform) << c.name;
        EXPECT_EQ(choice.logLine.rfind("display: ", 0), 0u) << c.name;
        // The reason has to stay on one log line, whichever branch produced it.
        EXPECT_EQ(choice.logLine.find('\n'), std::string::npos) << c.name;
    }
}

} // namespace
} // namespace quorvane
