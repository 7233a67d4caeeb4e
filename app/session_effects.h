#pragma once
// What the launcher's session does in answer to a request: a closed set of effects that the
// session core (app/session_core.h) returns and the launcher session carries out, in order, on
// its windows. Adding one means a type here, its place in the variant and its case in
// LauncherSession::Carry.
#include <string>
#include <variant>
#include <vector>

namespace quorvane {
namespace effects {

// One line in the diagnostic log; `debugOnly` lines go to the debug output instead.
struct Log {
    std::string line;
    bool debugOnly = false;
};
// The login window's browser opens the address.
struct LoadPortal {
    std::string url;
};
// The game window (made on demand) opens the game page, shown unless the launcher is hidden.
// Only a trusted hand-off gives the game's host the player's socket and the helper's trust.
struct OpenGame {
    std::string url;
    bool show = true;
    bool trusted = false;
};
// The game page opens its address again.
struct ReloadGame {
    std::string url;
};
// The game window's zone title; `suffix` is empty or ":" and the player's name.
struct TitleGame {
    std::string zone;
    std::string suffix;
};
// One server-name lookup for the zone; its answer titles the game window.
struct LookUpServerName {
    std::string zone;
};
// The launcher's title in the tray and in the task bar.
struct TitleLauncher {
    std::string title;
};
// The login window with its background, shown or hidden.
struct SetLoginWindowsVisible {
    bool visible = true;
};
struct SetGameWindowVisible {
    bool visible = true;
};
// The login window alone, back after the return from the game.
struct ShowLoginWindow {};
// The game window learns whether the launcher is in sight (its own showing follows it).
struct TellGameLauncherShown {
    bool shown = true;
};
// Every launcher window out of the task bar, or into it.
struct RestoreApplication {};
struct MinimiseApplication {};
struct PlaceLoginWindows {};
// The windows that stay above the login windows follow them.
struct KeepAboveLoginWindows {};
struct ShowClearCache {};
struct RestartHelper {};
// The login window's first showing: the update worker may start.
struct StartUpdates {};
// The portal is on screen: the run reached the login page; the game window may be made.
struct PortalOnScreen {};
struct StartFlashCheck {};
// The quit question; OK ends the launcher.
struct AskToQuit {};
struct OpenHostsFile {};
// An address in the desktop's default browser.
struct OpenInBrowser {
    std::string url;
};
// The client updater started with the air client's address as its one argument.
struct StartClientUpdater {
    std::string url;
};
// The launcher ends; `afterThisRequest` once the request that asked has returned.
struct EndLauncher {
    bool afterThisRequest = false;
};
// What a second start of the launcher is told ("shown" or "running").
struct AnswerSecondStart {
    std::string reply;
};
// The launcher's own page in place of the portal, whose renderer ended again soon after it came
// back: the reason and one button that loads the portal.
struct ShowPortalStopped {
    std::string reason;
};
// The launcher's own page in place of the game, whose renderer ended: the reason and the two
// ways on, the game loaded again and back to the portal. `again` when it ended soon after the
// player had it loaded again.
struct ShowGameStopped {
    std::string reason;
    bool again = false;
};
// The hidden Flash check's browser goes.
struct ReleaseFlashCheck {};
// Every page of the launcher silent (the boss key took it out of sight), or each back to the
// mute state it had before.
struct SilencePages {
    bool silent = true;
};
// The launcher's own questions that wait for an answer (a login to remember) out of sight with
// the windows the boss key hid, or back with them.
struct ConcealQuestions {
    bool concealed = true;
};

} // namespace effects

using Effect = std::variant<
    effects::Log, effects::LoadPortal, effects::OpenGame, effects::ReloadGame, effects::TitleGame,
    effects::LookUpServerName, effects::TitleLauncher, effects::SetLoginWindowsVisible,
    effects::SetGameWindowVisible, effects::ShowLoginWindow, effects::TellGameLauncherShown,
    effects::RestoreApplication, effects::MinimiseApplication, effects::PlaceLoginWindows,
    effects::KeepAboveLoginWindows, effects::ShowClearCache, effects::RestartHelper, effects::StartUpdates,
    effects::PortalOnScreen, effects::StartFlashCheck, effects::AskToQuit, effects::OpenHostsFile,
    effects::OpenInBrowser, effects::StartClientUpdater, effects::EndLauncher, effects::AnswerSecondStart,
    effects::ShowPortalStopped, effects::ShowGameStopped, effects::ReleaseFlashCheck, effects::SilencePages,
    effects::ConcealQuestions>;
using Effects = std::vector<Effect>;

} // namespace quorvane
