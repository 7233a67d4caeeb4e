#include "app/session_core.h"

#include "base/overloaded.h"
#include "base/page_address.h"
#include "base/query_string.h"
#include "base/text_format.h"
#include "game/message_filter_rules.h"
#include "game/zone_title.h"

namespace quorvane {

SessionCore::SessionCore(const BuildProfile& profile) : profile_(profile) {
    state_.applicationTitle = profile_.launcherTitleFormat;
}

Effects SessionCore::Handle(const LoginRequest& request, const WindowFacts& facts) {
    Effects out;
    std::visit(Overloaded{
                   [&](const requests::HandOff& r) { HandOff(r, out); },
                   [&](const requests::GameBootKept& r) {
                       state_.currentZone = r.zone;
                       EnterZone(r.zone, r.zonePage, out);
                   },
                   [&](const requests::EnterAirClient& r) { EnterAirClient(r.url, out); },
                   [&](const requests::Quit&) { out.push_back(effects::EndLauncher{}); },
                   [&](const requests::FirstShown&) { out.push_back(effects::StartUpdates{}); },
                   [&](const requests::PortalShown&) { out.push_back(effects::PortalOnScreen{}); },
                   [&](const requests::FlashCheckWanted&) { out.push_back(effects::StartFlashCheck{}); },
                   [&](const requests::WindowsPlaced&) { out.push_back(effects::KeepAboveLoginWindows{}); },
                   [&](const SharedRequest& r) { Handle(r, facts, out); },
               },
               request);
    return out;
}

Effects SessionCore::Handle(const GameRequest& request, const WindowFacts& facts) {
    Effects out;
    std::visit(Overloaded{
                   [&](const requests::GameBooted& r) {
                       state_.currentZone = r.zone;
                       state_.gameRunning = true;
                       EnterZone(r.zone, true, out);
                   },
                   [&](const requests::PortalReturn&) { PortalReturn(out); },
                   [&](const requests::Terminate&) { out.push_back(effects::EndLauncher{}); },
                   [&](const ClientCommand& c) {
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
                       if (facts.loginWindowExists && state_.debugMode)
                           out.push_back(effects::OpenInBrowser{profile_.portalUrl});
                   },
                   [&](const requests::ToggleDebugMode&) { state_.debugMode = !state_.debugMode; },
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

void SessionCore::ShowHide(const WindowFacts& facts, Effects& out) {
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
    out.push_back(effects::SetLoginWindowsVisible{shown_.shown && !state_.gameRunning});
    if (facts.gameWindowExists)
        out.push_back(effects::SetGameWindowVisible{shown_.shown && state_.gameRunning});
    if (!wasShown) {
        out.push_back(effects::RestoreApplication{});
        out.push_back(effects::PlaceLoginWindows{});
    }
    tellGame();
}

void SessionCore::BringBack(const WindowFacts& facts, Effects& out) {
    bool wasAway = true;
    if (!shown_.shown) {
        ShowHide(facts, out);
    } else if (!facts.applicationMinimised && !shown_.minimisedByKey) {
        wasAway = false;
    } else {
        shown_.minimisedByKey = false;
        out.push_back(effects::RestoreApplication{});
        out.push_back(effects::PlaceLoginWindows{});
        if (facts.gameWindowExists)
            out.push_back(effects::TellGameLauncherShown{shown_.shown});
    }
    out.push_back(effects::Log{wasAway ? "second start: the launcher came back"
                                       : "second start: the launcher was in sight"});
    out.push_back(effects::AnswerSecondStart{wasAway ? "shown" : "running"});
}

void SessionCore::Reload(const WindowFacts& facts, Effects& out) {
    if (facts.gameWindowExists && facts.gameWindowShowing && facts.gameBrowserExists &&
        !state_.gameUrl.empty() && state_.gameRunning) {
        out.push_back(effects::Log{"F5 reload game_url!!!"});
        out.push_back(effects::ReloadGame{state_.gameUrl});
    }
    if (facts.loginWindowShowing && facts.loginBrowserExists && !state_.gameRunning) {
        out.push_back(effects::Log{"F5 reload login_url!!!"});
        out.push_back(effects::LoadPortal{profile_.portalUrl});
    }
}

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
    out.push_back(effects::OpenGame{handOff.gameUrl, shown_.shown, handOff.trusted});
    EnterZone(handOff.zone, handOff.zonePage, out);
}

void SessionCore::PortalReturn(Effects& out) {
    out.push_back(effects::LoadPortal{profile_.portalUrl});
    // While the boss key has hidden the launcher, the login window waits for the next toggle.
    if (shown_.shown)
        out.push_back(effects::ShowLoginWindow{});
    state_.gameRunning = false;
}

void SessionCore::PlayerNamed(const commands::PlayerNamed& named, Effects& out) {
    state_.currentZone = named.zone;
    state_.applicationTitle = LauncherTitleWithPlayer(profile_, named.playerName);
    out.push_back(effects::Log{FormatText("app title:%s", {state_.applicationTitle}), true});
    out.push_back(effects::TitleLauncher{state_.applicationTitle});
    if (!named.zone.empty())
        out.push_back(effects::TitleGame{named.zone, ":" + named.playerName});
}

void SessionCore::EnterAirClient(const std::string& url, Effects& out) {
    if (airClientEntered_ || url.empty() || !AddressNamesPage(url, profile_.airGameBootPage))
        return;
    airClientEntered_ = true;
    out.push_back(effects::Log{
        FormatText("进入air版本客户端(%s):%s:%s:%s",
                   {url, GetParam(url, "pid"), GetParam(url, "qid"), GetParam(url, "thisdomain")})});
    out.push_back(effects::StartClientUpdater{url});
    out.push_back(effects::EndLauncher{true});
}

} // namespace quorvane
