/*
 * Turns a request from the login window, the game window or the launcher itself into an ordered
 * list of effects, touching no window itself. The three public Handle overloads each visit the
 * request's variant and pass a shared command on to one private Handle, so a reload or a show/hide
 * follows the same road wherever it was asked for. The helpers read the caller's WindowFacts
 * snapshot and the session state, update that state at once and append to the list. Later requests
 * depend on what earlier ones left behind: the running game and its address, the shown and
 * minimised flags, and the times at which ended pages were loaded again.
 */
#include "app/session_core.h"

#include "base/overloaded.h"
#include "base/page_address.h"
#include "base/query_string.h"
#include "base/text_format.h"
#include "game/message_filter_rules.h"
#include "game/zone_title.h"

#include <utility>

namespace quorvane {

// The profile is held by reference and its portal address is read when a LoadPortal effect is
// made, so a change to the caller's profile shows in the next load. The title starts as the
// profile's text just as it stands, until PlayerNamed replaces it.
SessionCore::SessionCore(const BuildProfile& profile) : profile_(profile) {
    state_.applicationTitle = profile_.launcherTitleFormat;
}

// std::visit needs a lambda for each alternative of the variant, so a request type added to
// LoginRequest does not compile until it is answered here.
Effects SessionCore::Handle(const LoginRequest& request, const WindowFacts& facts) {
    Effects out;
    std::visit(Overloaded{
                   [&](const requests::HandOff& r) { HandOff(r, out); },
                   [&](const requests::GameBootKept& r) {
                       // A kept boot records the zone but leaves gameRunning and gameUrl
                       // untouched, unlike HandOff, which sets both.
                       state_.currentZone = r.zone;
                       EnterZone(r.zone, r.zonePage, out);
                   },
                   [&](const requests::EnterAirClient& r) { EnterAirClient(r.url, out); },
                   [&](const requests::Quit&) { out.push_back(effects::EndLauncher{}); },
                   [&](const requests::FirstShown&) { out.push_back(effects::StartUpdates{}); },
                   [&](const requests::PortalShown&) { out.push_back(effects::PortalOnScreen{}); },
                   [&](const requests::FlashCheckWanted&) { out.push_back(effects::StartFlashCheck{}); },
                   [&](const requests::WindowsPlaced&) { out.push_back(effects::KeepAboveLoginWindows{}); },
                   [&](const requests::PortalRendererEnded& r) { PortalRendererEnded(r.reason, facts, out); },
                   [&](const requests::LoadPortalAgain&) { LoadPortalAgain(facts, out); },
                   [&](const requests::FlashCheckRendererEnded& r) {
                       // No guard and no reload here, unlike the portal: the end of the check's
                       // renderer leads straight to the release.
                       out.push_back(effects::Log{
                           FormatText("Flash check renderer ended (%s): the check is released", {r.reason})});
                       out.push_back(effects::ReleaseFlashCheck{});
                   },
                   [&](const SharedRequest& r) { Handle(r, facts, out); },
               },
               request);
    return out;
}

Effects SessionCore::Handle(const GameRequest& request, const WindowFacts& facts) {
    Effects out;
    std::visit(Overloaded{
                   [&](const requests::GameBooted& r) {
                       // Only the zone and the running flag change. The address that Reload and
                       // LoadGameAgain need comes from HandOff, and both do nothing while it is
                       // empty.
                       state_.currentZone = r.zone;
                       state_.gameRunning = true;
                       EnterZone(r.zone, true, out);
                   },
                   [&](const requests::PortalReturn&) { PortalReturn(out); },
                   [&](const requests::Terminate&) { out.push_back(effects::EndLauncher{}); },
                   [&](const requests::GameRendererEnded& r) { GameRendererEnded(r.reason, facts, out); },
                   [&](const requests::LoadGameAgain&) { LoadGameAgain(facts, out); },
                   [&](const ClientCommand& c) {
                       // A client command is itself a variant, so it is visited a second time.
                       std::visit(Overloaded{
                                      // The game window has sized itself already.
                                      [](const commands::Screen&) {},
                                      [&](const commands::PlayerNamed& named) { PlayerNamed(named, out); },
                                      [&](const commands::RestartHelper&) {
                                          out.push_back(effects::RestartHelper{});
                                      },
                                  },
                                  c);
                   },
                   [&](const SharedRequest& r) { Handle(r, facts, out); },
               },
               request);
    return out;
}

Effects SessionCore::Handle(const LauncherRequest& request, const WindowFacts& facts) {
    Effects out;
    std::visit(Overloaded{
                   [&](const requests::SecondStart&) { BringBack(facts, out); },
                   [&](const requests::HotKey& key) {
                       if (HotKeyTogglesShowHide(facts.loginWindowExists, key.isF9, profile_))
                           ShowHide(facts, out);
                   },
                   [&](const requests::ReloadKey&) {
                       if (facts.loginWindowExists &&
                           F5ReloadsLogin(facts.loginWindowShowing, facts.loginBrowserExists,
                                          state_.gameRunning, facts.gameWindowShowing)) {
                           out.push_back(effects::Log{"F5 reload login_url!!!"});
                           out.push_back(effects::LoadPortal{profile_.portalUrl});
                       }
                   },
                   [&](const requests::PortalInBrowserKey&) {
                       // The key works only while debug mode is on, which the ToggleDebugMode
                       // request flips.
                       if (facts.loginWindowExists && state_.debugMode)
                           out.push_back(effects::OpenInBrowser{profile_.portalUrl});
                   },
                   [&](const requests::ToggleDebugMode&) { state_.debugMode = !state_.debugMode; },
                   [&](const requests::WindowRestored&) {
                       // Out of the task bar by the person's hand, where the key had minimised
                       // the launcher: its game is in sight, so it is heard again.
                       if (std::exchange(shown_.minimisedByKey, false))
                           out.push_back(effects::SilencePages{false});
                   },
                   [&](const SharedRequest& r) { Handle(r, facts, out); },
               },
               request);
    return out;
}

void SessionCore::Handle(const SharedRequest& request, const WindowFacts& facts, Effects& out) {
    std::visit(Overloaded{
                   [&](const requests::ShowHide&) { ShowHide(facts, out); },
                   [&](const requests::Reload&) { Reload(facts, out); },
                   [&](const requests::ClearCache&) { out.push_back(effects::ShowClearCache{}); },
                   [&](const requests::OpenHosts&) { out.push_back(effects::OpenHostsFile{}); },
                   [&](const requests::Exit&) { out.push_back(effects::AskToQuit{}); },
                   [&](const requests::MinimiseAll&) { out.push_back(effects::MinimiseApplication{}); },
               },
               request);
}

// A toggle that first corrects shown_.shown where it does not match what the player sees. With no
// way back and the windows minimised, shown is true; it is set to false, the flip below makes it
// true again, and the press restores the windows where it would otherwise have hidden them.
void SessionCore::ShowHide(const WindowFacts& facts, Effects& out) {
    // Reads shown_.shown when called, not when defined, so it has to run after the flip.
    const auto tellGame = [&] {
        if (facts.gameWindowExists)
            out.push_back(effects::TellGameLauncherShown{shown_.shown});
    };
    if (!facts.hiddenLauncherCanComeBack) {
        if (shown_.shown && !facts.applicationMinimised) {
            out.push_back(
                effects::Log{"boss key with no way back from hiding (no tray, no system-wide key): the "
                             "launcher minimises to the task bar"});
            out.push_back(effects::MinimiseApplication{});
            out.push_back(effects::SilencePages{true});
            // shown_.shown stays true on this road, because the windows are minimised and not
            // hidden. This flag alone records that the key silenced the pages, and it is what lets
            // WindowRestored or BringBack make them audible again.
            shown_.minimisedByKey = true;
            tellGame();
            return;
        }
        // Minimised, or hidden while a tray was still there: this toggle shows.
        shown_.shown = false;
    } else if (shown_.minimisedByKey && facts.applicationMinimised) {
        // Minimised while there was no way back, which has come since (the desktop portal's
        // shortcut, bound after start-up): this toggle brings the windows back, as it would have.
        shown_.shown = false;
    }
    const bool wasShown = shown_.shown;
    shown_.shown = !wasShown;
    shown_.minimisedByKey = false;
    // At most one of the two sides becomes visible. With a game running, coming back gives false
    // here and true for the game window; with none running it is the reverse; hiding gives false
    // for both.
    out.push_back(effects::SetLoginWindowsVisible{shown_.shown && !state_.gameRunning});
    if (facts.gameWindowExists)
        out.push_back(effects::SetGameWindowVisible{shown_.shown && state_.gameRunning});
    if (!wasShown) {
        out.push_back(effects::RestoreApplication{});
        out.push_back(effects::PlaceLoginWindows{});
    }
    // The game runs on out of sight, but a boss key that leaves it audible hides nothing.
    out.push_back(effects::SilencePages{!shown_.shown});
    out.push_back(effects::ConcealQuestions{!shown_.shown});
    tellGame();
}

// Has three cases: hidden windows come back through ShowHide, minimised ones are restored here,
// and windows in sight are left alone. Calling ShowHide with shown false always ends with shown
// true, whichever of its branches runs.
void SessionCore::BringBack(const WindowFacts& facts, Effects& out) {
    bool wasAway = true;
    if (!shown_.shown) {
        ShowHide(facts, out);
    } else if (!facts.applicationMinimised && !shown_.minimisedByKey) {
        wasAway = false;
    } else {
        // The flag is cleared before the restore effect is queued, so a WindowRestored request
        // that follows from it finds false and does not lift the silence a second time. Pages are
        // made audible only if the key had silenced them, not after a plain minimise.
        const bool silencedByKey = std::exchange(shown_.minimisedByKey, false);
        out.push_back(effects::RestoreApplication{});
        out.push_back(effects::PlaceLoginWindows{});
        if (silencedByKey)
            out.push_back(effects::SilencePages{false});
        if (facts.gameWindowExists)
            out.push_back(effects::TellGameLauncherShown{shown_.shown});
    }
    out.push_back(effects::Log{wasAway ? "second start: the launcher came back"
                                       : "second start: the launcher was in sight"});
    out.push_back(effects::AnswerSecondStart{wasAway ? "shown" : "running"});
}

// The two conditions exclude each other through gameRunning, so one call reloads either the game
// or the portal, or nothing when the window in question is not showing.
void SessionCore::Reload(const WindowFacts& facts, Effects& out) {
    if (facts.gameWindowExists && facts.gameWindowShowing && facts.gameBrowserExists &&
        !state_.gameUrl.empty() && state_.gameRunning) {
        out.push_back(effects::Log{"F5 reload game_url!!!"});
        out.push_back(effects::ReloadGame{state_.gameUrl});
    }
    if (facts.loginWindowShowing && facts.loginBrowserExists && !state_.gameRunning) {
        out.push_back(effects::Log{"F5 reload login_url!!!"});
        out.push_back(effects::LoadPortal{profile_.portalUrl});
        // Without this, PortalRendererEnded would return at its first check the next time the
        // renderer ended, and the freshly loaded portal would get neither a reload nor a notice.
        portalGuard_.waitingForPlayer = false;
    }
}

// An address that is not a zone page changes nothing. On a zone page an empty zone leaves the
// title alone, while the lookup is still queued.
void SessionCore::EnterZone(const std::string& zone, bool zonePage, Effects& out) {
    if (!zonePage)
        return;
    if (!zone.empty())
        out.push_back(effects::TitleGame{zone, ""});
    out.push_back(effects::LookUpServerName{zone});
}

void SessionCore::HandOff(const requests::HandOff& handOff, Effects& out) {
    state_.currentZone = handOff.zone;
    state_.gameRunning = true;
    state_.gameUrl = handOff.gameUrl;
    // Passes on whether the launcher is shown, so that a hand-off arriving while the boss key has
    // hidden it does not bring the game window into sight.
    out.push_back(effects::OpenGame{handOff.gameUrl, shown_.shown, handOff.trusted});
    EnterZone(handOff.zone, handOff.zonePage, out);
}

void SessionCore::PortalReturn(Effects& out) {
    out.push_back(effects::LoadPortal{profile_.portalUrl});
    portalGuard_.waitingForPlayer = false;
    // While the boss key has hidden the launcher, the login window waits for the next toggle.
    if (shown_.shown)
        out.push_back(effects::ShowLoginWindow{});
    // The game's address is kept, but Reload and LoadGameAgain also check this flag, so neither
    // uses the old address. The next ShowHide now picks the login windows.
    state_.gameRunning = false;
}

// Names both windows: the launcher's title is rebuilt from the profile and the player's name, and
// the game's title gets a suffix, for example ":Ann" for a player called Ann. No server-name
// lookup is started here.
void SessionCore::PlayerNamed(const commands::PlayerNamed& named, Effects& out) {
    state_.currentZone = named.zone;
    state_.applicationTitle = LauncherTitleWithPlayer(profile_, named.playerName);
    out.push_back(effects::Log{FormatText("app title:%s", {state_.applicationTitle}), true});
    out.push_back(effects::TitleLauncher{state_.applicationTitle});
    if (!named.zone.empty())
        out.push_back(effects::TitleGame{named.zone, ":" + named.playerName});
}

// Loads the portal again by itself once, then stops if it ends too soon. Brought back at 100000
// ms, an end at 120000 is 20000 ms later and makes it wait for the player; an end at 130000 is
// exactly 30000 ms later, no longer below the limit, and loads it again. The first end has no
// earlier time to compare with and always loads.
void SessionCore::PortalRendererEnded(const std::string& reason, const WindowFacts& facts, Effects& out) {
    // Said once already; the launcher's page stays until the player asks.
    if (portalGuard_.waitingForPlayer)
        return;
    // The guard's time is left alone here, since nothing is loaded now; PortalReturn will load the
    // portal.
    if (state_.gameRunning) {
        out.push_back(effects::Log{FormatText(
            "portal renderer ended (%s): the portal is loaded again on the return from the game", {reason})});
        return;
    }
    if (portalGuard_.EndedSoonAfterComingBack(facts.nowMs)) {
        portalGuard_.waitingForPlayer = true;
        out.push_back(effects::Log{FormatText(
            "portal renderer ended again (%s) within %d s of coming back: the portal waits for the player",
            {reason, std::to_string(kRendererGuardMs / 1000)})});
        out.push_back(effects::ShowPortalStopped{reason});
        return;
    }
    // Starts the interval against which the next end is measured.
    portalGuard_.cameBackAtMs = facts.nowMs;
    out.push_back(
        effects::Log{FormatText("portal renderer ended (%s): the portal is loaded again", {reason})});
    out.push_back(effects::LoadPortal{profile_.portalUrl});
}

// Answers only while the portal is waiting, so a repeated request does not load it twice. Setting
// the time as well as clearing the wait means that another end within the limit stops the portal
// again, whereas Reload and PortalReturn clear the wait and keep the old time.
void SessionCore::LoadPortalAgain(const WindowFacts& facts, Effects& out) {
    if (!portalGuard_.waitingForPlayer || state_.gameRunning)
        return;
    portalGuard_ = {facts.nowMs, false};
    out.push_back(effects::Log{"portal loaded again at the player's word"});
    out.push_back(effects::LoadPortal{profile_.portalUrl});
}

void SessionCore::GameRendererEnded(const std::string& reason, const WindowFacts& facts, Effects& out) {
    if (!state_.gameRunning) {
        out.push_back(effects::Log{FormatText("game renderer ended (%s) with no game running", {reason})});
        return;
    }
    // The time is set only in LoadGameAgain, so the first end of a game page is never reported as
    // a repeat. The result changes the log text and the flag given to the notice; the game waits
    // for the player either way.
    const bool again = gameGuard_.EndedSoonAfterComingBack(facts.nowMs);
    out.push_back(effects::Log{
        again ? FormatText("game renderer ended again (%s) within %d s of loading again: the game waits for "
                           "the player",
                           {reason, std::to_string(kRendererGuardMs / 1000)})
              : FormatText("game renderer ended (%s): the game waits for the player", {reason})});
    out.push_back(effects::ShowGameStopped{reason, again});
}

void SessionCore::LoadGameAgain(const WindowFacts& facts, Effects& out) {
    if (!state_.gameRunning || state_.gameUrl.empty())
        return;
    // Recorded before the reload is queued, so that GameRendererEnded can tell a quick second
    // failure from a first one.
    gameGuard_.cameBackAtMs = facts.nowMs;
    out.push_back(effects::Log{"game page loaded again at the player's word"});
    out.push_back(effects::ReloadGame{state_.gameUrl});
}

// An address that is empty or does not name the air client's boot page is refused before the
// once-per-run flag is set, so a refused request does not use up the single start.
void SessionCore::EnterAirClient(const std::string& url, Effects& out) {
    if (airClientEntered_ || url.empty() || !AddressNamesPage(url, profile_.airGameBootPage))
        return;
    airClientEntered_ = true;
    out.push_back(effects::Log{
        FormatText("进入air版本客户端(%s):%s:%s:%s",
                   {url, GetParam(url, "pid"), GetParam(url, "qid"), GetParam(url, "thisdomain")})});
    // Queued ahead of EndLauncher because effects are carried out in order: the updater has to be
    // started while the launcher is still running.
    out.push_back(effects::StartClientUpdater{url});
    out.push_back(effects::EndLauncher{true});
}

} // namespace quorvane
