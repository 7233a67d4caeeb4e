#include "app/display_environment.h"

#include <cstdlib>
#include <sys/stat.h>

namespace quorvane {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// ":N" or ":N.S" is a local display with a socket of its own; anything with a host name before
// the colon is reached over the network and cannot be checked here.
std::optional<std::string> LocalX11Socket(const std::string& display) {
    if (display.size() < 2 || display.front() != ':')
        return std::nullopt;
    std::string number = display.substr(1, display.find('.') - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return "/tmp/.X11-unix/X" + number;
}

// Platforms that need one of the two displays; any other (offscreen, vnc, eglfs, ...) brings
// its own.
bool NeedsDisplay(const std::string& platform) {
    std::string name = platform.substr(0, platform.find(':'));
    return name.empty() || name == "xcb" || name.rfind("wayland", 0) == 0;
}

} // namespace

DisplayEnvironment CurrentDisplayEnvironment() {
    DisplayEnvironment env;
    env.display = Env("DISPLAY");
    env.waylandDisplay = Env("WAYLAND_DISPLAY");
    env.runtimeDir = Env("XDG_RUNTIME_DIR");
    env.qpaPlatform = Env("QT_QPA_PLATFORM");
    env.socketExists = IsSocket;
    return env;
}

bool X11Reachable(const DisplayEnvironment& env) {
    if (env.display.empty())
        return false;
    std::optional<std::string> socket = LocalX11Socket(env.display);
    return !socket || env.socketExists(*socket);
}

bool WaylandReachable(const DisplayEnvironment& env) {
    if (env.waylandDisplay.empty())
        return false;
    if (env.waylandDisplay.front() == '/')
        return env.socketExists(env.waylandDisplay);
    return !env.runtimeDir.empty() && env.socketExists(env.runtimeDir + "/" + env.waylandDisplay);
}

bool DisplayReachable(const DisplayEnvironment& env) {
    // QT_QPA_PLATFORM may list fallbacks ("wayland;xcb"): one that brings its own display is
    // enough.
    const std::string& list = env.qpaPlatform;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string one = list.substr(start, end - start);
        if (!one.empty() && !NeedsDisplay(one))
            return true;
        start = end + 1;
    }
    return X11Reachable(env) || WaylandReachable(env);
}

PlatformChoice ChoosePlatform(const DisplayEnvironment& env) {
    if (!env.qpaPlatform.empty())
        return {"", "display: QT_QPA_PLATFORM=" + env.qpaPlatform + " chosen by the environment"};
    const bool wayland = WaylandReachable(env);
    const bool x11 = X11Reachable(env);
    if (wayland && x11)
        return {"xcb", "display: Wayland session with Xwayland (" + env.display +
                           "): the launcher runs through Xwayland, its skin in one window; "
                           "QT_QPA_PLATFORM=wayland overrides"};
    if (wayland)
        return {"wayland", "display: Wayland session without Xwayland: the launcher runs as a Wayland "
                           "client, its skin composed in one window"};
    return {"", x11 ? "display: X11 (" + env.display + ")" : "display: none reachable"};
}

} // namespace quorvane
