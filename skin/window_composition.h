#pragma once
// How the skin's two layers become windows. On X11 the background and the login window are two
// top-level windows that the launcher keeps on one spot. A Wayland compositor places every
// top-level itself (and so does its window manager for Xwayland's windows that belong to another
// window), so in a Wayland session the login window is a part of the background's window: one
// surface, the background painted by the window that holds the browser view, nothing to line up.
#include <QString>

namespace quorvane {

// Whether one window holds both layers, for the Qt platform `platformName` in a session whose
// WAYLAND_DISPLAY is `waylandDisplay`. The environment variable QUORVANE_SKIN_ONE_WINDOW ("1" or
// "0") decides instead where it is set, so either form can be looked at anywhere.
bool SkinInOneWindow(const QString& platformName, const char* waylandDisplay);

// The same for the running application and its environment.
bool SkinInOneWindow();

} // namespace quorvane
