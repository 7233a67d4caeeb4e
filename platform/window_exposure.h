#pragma once
class QWidget;

namespace quorvane {

// Shows a top-level widget and returns once the display has exposed it and its first frame is
// on screen, or after maxWaitMs at the latest. The display maps a window asynchronously (a
// window manager first frames it), and a repaint before that only fills the backing store: the
// pixels reach the screen at the expose, which would otherwise wait for whatever slow step
// comes next. Only timers and display events run meanwhile; user input waits.
void ShowAndWaitUntilExposed(QWidget* window, int maxWaitMs);

} // namespace quorvane
