#pragma once
// Which renderer processes the browser engine runs for the launcher's pages.

namespace quorvane {

// Has the engine give every site its own renderer process and every page of one site the same
// one. A frame of another site (an advertisement in the portal) then runs in a process of its
// own, apart from the operator's pages, and a renderer exploit in it reaches neither them nor
// what they hold. The game's player still finds its WebAssembly compiled in its site's process
// (by a page of the same site that compiled the same module before, see FlashPlayerWarmUp)
// instead of compiling it again at every game start. The engine never shares a renderer between
// profiles, so a page on a profile of its own (BrowserView::OnOwnProfile) gets one of its own.
// Adds the engine's switches to QTWEBENGINE_CHROMIUM_FLAGS, keeping what the user put there (a
// process limit of theirs stays); call before the application object exists.
void GiveEachSiteOneRendererProcess();

} // namespace quorvane
