#pragma once
// The launcher's session as rules without Qt: what each request of the windows (and of the
// launcher itself: the hot keys, a second start, the cleaner's maintenance word) means, given
// the session's state and what the windows show at that moment, as the effects to carry out in
// order. The launcher session is its one caller and carries the effects out on its windows;
// tests ask it directly, with no display.
#include "app/game_session.h"
#include "app/session_effects.h"
#include "base/build_profile.h"
#include "game/game_requests.h"
#include "login/login_requests.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quorvane {

// What the windows show when a request arrives.
struct WindowFacts {
    bool loginWindowExists = true;
    bool loginWindowShowing = false;
    bool loginBrowserExists = false;
    bool gameWindowExists = false;
    bool gameWindowShowing = false;
    bool gameBrowserExists = false;
    // Some launcher window is in the task bar.
    bool applicationMinimised = false;
    // Hidden windows have a way back: a tray icon, or a boss key that reaches the launcher
    // while none of its windows has the focus.
    bool hiddenLauncherCanComeBack = true;
    // The session's clock in milliseconds, for the guard against pages that keep ending.
    std::int64_t nowMs = 0;
};

// A page whose renderer ends again within this time after the launcher brought it back is not
// brought back again by itself: a renderer that cannot live would be restarted in a loop.
inline constexpr std::int64_t kRendererGuardMs = 30000;

namespace requests {

// A second start of the launcher asked this one to come back.
struct SecondStart {};
// A hot key the launcher registered was pressed (F9 is the boss key).
struct HotKey {
    bool isF9 = false;
};
// F5 typed in a launcher window.
struct ReloadKey {};
// F12 typed in a launcher window.
struct PortalInBrowserKey {};
// The cache cleaner's maintenance word.
struct ToggleDebugMode {};
// A launcher window came out of the task bar (the person's click, or the launcher's own restore).
struct WindowRestored {};

} // namespace requests

using LauncherRequest =
    std::variant<requests::SecondStart, requests::HotKey, requests::ReloadKey, requests::PortalInBrowserKey,
                 requests::ToggleDebugMode, requests::WindowRestored, SharedRequest>;

// When the launcher last brought a page back after its renderer ended, and whether the page
// waits for the player since it ended again soon after.
struct RendererGuard {
    std::optional<std::int64_t> cameBackAtMs;
    bool waitingForPlayer = false;
    bool EndedSoonAfterComingBack(std::int64_t nowMs) const {
        return cameBackAtMs && nowMs - *cameBackAtMs < kRendererGuardMs;
    }
};

// Whether the launcher's windows are shown: true at start, toggled only by the boss key.
struct ShowHideState {
    bool shown = true;
    // Minimised by the boss key for want of a tray. A Wayland client never learns whether its
    // window is still minimised, so the launcher remembers it.
    bool minimisedByKey = false;
};

class SessionCore {
public:
    // `profile` outlives the core.
    explicit SessionCore(const BuildProfile& profile);

    const GameSession& State() const { return state_; }
    bool LauncherShown() const { return shown_.shown; }

    Effects Handle(const LoginRequest& request, const WindowFacts& facts);
    Effects Handle(const GameRequest& request, const WindowFacts& facts);
    Effects Handle(const LauncherRequest& request, const WindowFacts& facts);

private:
    void Handle(const SharedRequest& request, const WindowFacts& facts, Effects& out);
    // Hides or shows the launcher: the login and background windows, or the game window while a
    // game runs. Coming back restores a minimised application and places the login windows
    // again. Where nothing would bring hidden windows back, hiding minimises them instead, and
    // the next toggle restores them.
    void ShowHide(const WindowFacts& facts, Effects& out);
    // Shown again when the boss key hid it, restored when it was minimised; answers "shown"
    // when it was out of sight, "running" when it was in sight already.
    void BringBack(const WindowFacts& facts, Effects& out);
    // The game while it runs and shows, and the portal while the login window shows.
    void Reload(const WindowFacts& facts, Effects& out);
    // The zone the player entered: the game window's title and one server-name lookup when the
    // address names the zone page.
    void EnterZone(const std::string& zone, bool zonePage, Effects& out);
    void HandOff(const requests::HandOff& handOff, Effects& out);
    void PortalReturn(Effects& out);
    void PlayerNamed(const commands::PlayerNamed& named, Effects& out);
    // The portal loaded again by the reload command's road when its renderer ends (while no
    // game runs: the return from the game loads it), unless it ended again soon after.
    void PortalRendererEnded(const std::string& reason, const WindowFacts& facts, Effects& out);
    void LoadPortalAgain(const WindowFacts& facts, Effects& out);
    // The game page is never loaded again by itself (its address may carry a one-time sign):
    // the launcher's page waits for the player.
    void GameRendererEnded(const std::string& reason, const WindowFacts& facts, Effects& out);
    void LoadGameAgain(const WindowFacts& facts, Effects& out);
    // The client updater with the air client's address, once per run, then the launcher ends.
    void EnterAirClient(const std::string& url, Effects& out);

    const BuildProfile& profile_;
    GameSession state_;
    ShowHideState shown_;
    RendererGuard portalGuard_;
    RendererGuard gameGuard_;
    bool airClientEntered_ = false;
};

} // namespace quorvane
