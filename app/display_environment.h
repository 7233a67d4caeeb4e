#pragma once
// Which display the launcher can reach and which Qt platform plug-in it asks for, decided from
// the environment before the application object exists. Kept free of Qt so the rules can be
// tested with made-up environments.
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

// The parts of the environment that say whether a display can be reached.
struct DisplayEnvironment {
    std::string display;        // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string runtimeDir;     // XDG_RUNTIME_DIR
    std::string qpaPlatform;    // QT_QPA_PLATFORM
    // Whether a local socket exists at a path (made up in the tests).
    std::function<bool(const std::string&)> socketExists;
};

// The process's own values; sockets are looked up on the file system.
DisplayEnvironment CurrentDisplayEnvironment();

// An X display whose local socket exists (a remote one is taken on trust).
bool X11Reachable(const DisplayEnvironment& env);
// A Wayland compositor's socket.
bool WaylandReachable(const DisplayEnvironment& env);

// True when some display the launcher can use is there: X11, Wayland, or a Qt platform of its
// own chosen by QT_QPA_PLATFORM (offscreen, vnc, ...), which needs neither.
bool DisplayReachable(const DisplayEnvironment& env);

// The platform plug-in the launcher asks Qt for, and the log line that says why.
struct PlatformChoice {
    std::string platform; // empty: Qt's own choice (QT_QPA_PLATFORM or its default)
    std::string logLine;
};

// A Wayland session with Xwayland runs the launcher through Xwayland: its skinned windows line up
// there as on X11, and its key grab works while any X client has the focus. Without Xwayland the
// launcher runs as a Wayland client. An explicit QT_QPA_PLATFORM always wins.
PlatformChoice ChoosePlatform(const DisplayEnvironment& env);

} // namespace quorvane
