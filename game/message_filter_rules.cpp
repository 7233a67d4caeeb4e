/*
 * Pure decisions computed from their arguments alone, so the caller must pass in the current
 * window and button state.
 */
#include "game/message_filter_rules.h"

#include "game/game_geometry.h"

namespace quorvane {

TitleDoubleClick DecideTitleDoubleClick(int x, int y, const Rect& titleRect, bool maximiseButtonShown,
                                        bool restoreButtonShown) {
    if (!RectContains(titleRect, x, y))
        return TitleDoubleClick::kNone;
    // If both buttons are reported shown, maximise wins; with neither shown, a double-click inside
    // the rectangle does nothing.
    if (maximiseButtonShown)
        return TitleDoubleClick::kMaximise;
    if (restoreButtonShown)
        return TitleDoubleClick::kRestore;
    return TitleDoubleClick::kNone;
}

bool HotKeyTogglesShowHide(bool loginWindowExists, bool isF9, const BuildProfile& p) {
    return loginWindowExists && isF9 && p.clientMode != kAirClient;
}

bool F5ReloadsLogin(bool loginWindowShowing, bool loginBrowserExists, bool gameRunning,
                    bool gameWindowShowing) {
    return loginWindowShowing && loginBrowserExists && !gameRunning && !gameWindowShowing;
}

} // namespace quorvane
