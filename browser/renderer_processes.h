#pragma once
// How many renderer processes the browser engine runs for the launcher's pages.

namespace quorvane {

// Has the engine render every page of the launcher in one process. The game's player then finds
// its WebAssembly compiled in that process (by a page that compiled the same module before, see
// FlashPlayerWarmUp) instead of compiling it again at every game start. Every page the launcher
// shows shares that process, whichever site it comes from. Adds the engine's switch to
// QTWEBENGINE_CHROMIUM_FLAGS, keeping what the user put there (a limit of theirs stays, and the
// game pages then compile the player as before); call before the application object exists.
void ShareOneRendererProcess();

} // namespace quorvane
