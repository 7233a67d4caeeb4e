#pragma once
// How many renderer processes the browser engine runs for the launcher's pages.

namespace quorvane {

// Has the engine render every page of the launcher in one process. The game's player then finds
// its WebAssembly compiled in that process (by a page that compiled the same module before, see
// FlashPlayerWarmUp) instead of compiling it again at every game start; the pages are all the
// operator's and the launcher's own. Adds the engine's switch to QTWEBENGINE_CHROMIUM_FLAGS,
// keeping what the user put there; call before the application object exists.
void ShareOneRendererProcess();

} // namespace quorvane
