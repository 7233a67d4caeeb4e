#pragma once
// The decisions of the application-wide message filter, free of any event type.
#include "base/build_profile.h"
#include "base/geometry.h"

namespace quorvane {

enum class TitleDoubleClick { kNone, kMaximise, kRestore };

// A double-click at (x, y) (the receiver's own coordinates; which window received it is not
// looked at) toggles the game window when it lies in the title rectangle.
TitleDoubleClick DecideTitleDoubleClick(int x, int y, const Rect& titleRect, bool maximiseButtonShown,
                                        bool restoreButtonShown);

// The F9 boss key toggles show/hide; the air client has no hot key.
bool HotKeyTogglesShowHide(bool loginWindowExists, bool isF9, const BuildProfile& p);

// F5 reloads the portal only while the login window is the one in front.
bool F5ReloadsLogin(bool loginWindowShowing, bool loginBrowserExists, bool gameRunning,
                    bool gameWindowShowing);

} // namespace quorvane
