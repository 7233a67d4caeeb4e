#include "skin/window_composition.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace quorvane {

bool SkinInOneWindow(const QString& platformName, const char* waylandDisplay) {
    if (const char* forced = std::getenv("QUORVANE_SKIN_ONE_WINDOW"); forced && *forced)
        return std::strcmp(forced, "0") != 0;
    if (platformName.startsWith(QLatin1String("wayland")))
        return true;
    // Through Xwayland: the compositor's window manager places the login window, a transient of
    // the background, where it likes.
    return platformName == QLatin1String("xcb") && waylandDisplay && *waylandDisplay;
}

bool SkinInOneWindow() {
    return SkinInOneWindow(QGuiApplication::platformName(), std::getenv("WAYLAND_DISPLAY"));
}

} // namespace quorvane
