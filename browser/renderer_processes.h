#pragma once
// How many renderer processes the browser engine runs for the launcher's pages.

namespace quorvane {

// Has the engine render every page of the launcher in one process. The game's player then finds
// its WebAssembly compiled in that process (by a page that compiled the same module before, see
// FlashPlayerWarmUp) instead of compiling it again at every game start. Every page of the
// application profile shares that process, whichever site it comes from; the engine never shares
// a renderer between profiles, so a page on a profile of its own (BrowserView::OnOwnProfile) gets
// one of its own. Adds the engine's switch to
// QTWEBENGINE_CHROMIUM_FLAGS, keeping what the user put there (a limit of theirs stays, and the
// game pages then compile the player as before); call before the application object exists.
void ShareOneRendererProcess();

} // namespace quorvane
