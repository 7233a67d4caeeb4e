#pragma once
// Window-manager hints Qt has no API for, on X11 (elsewhere these do nothing).
class QWidget;

namespace quorvane {

// Keeps a window out of task bars, pagers and Alt-Tab lists (_NET_WM_STATE_SKIP_TASKBAR and
// _SKIP_PAGER). Call it while the window is hidden, before every showing: a window manager drops
// the state when the window is withdrawn.
void SkipTaskbar(QWidget* window);

} // namespace quorvane
