#include "app/session_controller.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/text_format.h"
#include "game/kvtgamefrmunit.h"
#include "game/zone_title.h"
#include "login/kvtloginfrmunit.h"

namespace quorvane {
namespace {

std::string Str(const QString& s) {
    return s.toStdString();
}

} // namespace

SessionController::SessionController(LauncherWindowsView& windows, QObject* parent)
    : QObject(parent), windows_(windows) {
    state_.ApplicationTitle = Profile().LauncherTitleFormat;
}

void SessionController::AttachGameWindow(Tkvtgamefrm* game) {
    game->SetLauncherShown(shown_.shown);
    connect(game, &Tkvtgamefrm::gameBooted, this,
            [this](const QString& zone) { GameBoot(Str(zone), "", true, true, false); });
    connect(game, &Tkvtgamefrm::portalReturnRequested, this, &SessionController::PortalReturn);
    connect(game, &Tkvtgamefrm::playerNamed, this,
            [this](const QString& zone, const QString& player) { PlayerNamed(Str(zone), Str(player)); });
    AttachRequests(game->requests());
    connect(game, &Tkvtgamefrm::terminateRequested, this, [this] { windows_.Terminate(); });
    connect(game, &Tkvtgamefrm::helperRestartRequested, this, [this] { windows_.RestartHelper(); });
}

void SessionController::AttachLoginWindow(Tkvtloginfrm* login) {
    connect(login, &Tkvtloginfrm::gameBootSeen, this,
            [this](const QString& zone, const QString& handOffUrl, bool zonePage, bool trusted) {
                GameBoot(Str(zone), Str(handOffUrl), zonePage, !handOffUrl.isEmpty(), trusted);
            });
    AttachRequests(login->requests());
}

void SessionController::AttachRequests(LauncherRequests* requests) {
    connect(requests, &LauncherRequests::showHideRequested, this, &SessionController::ShowHide);
    connect(requests, &LauncherRequests::reloadRequested, this, &SessionController::Reload);
    connect(requests, &LauncherRequests::clearCacheRequested, this, [this] { windows_.ShowClearCache(); });
    connect(requests, &LauncherRequests::hostsRequested, this, [] { OpenHosts(); });
    connect(requests, &LauncherRequests::exitRequested, this, &SessionController::ConfirmExit);
    connect(requests, &LauncherRequests::minimiseAllRequested, this,
            [this] { windows_.MinimiseApplication(); });
}

void SessionController::ShowHide() {
    quorvane::ShowHide(windows_, shown_, state_);
    if (Tkvtgamefrm* game = windows_.GameWindow())
        game->SetLauncherShown(shown_.shown);
}

void SessionController::Reload() {
    quorvane::Reload(windows_, state_, Profile());
}

void SessionController::ConfirmExit() {
    quorvane::ConfirmExit(windows_);
}

void SessionController::ToggleDebugMode() {
    state_.DebugMode = !state_.DebugMode;
}

void SessionController::GameBoot(const std::string& zone, const std::string& handOffUrl, bool zonePage,
                                 bool gameStarts, bool trusted) {
    state_.CurrentZone = zone;
    if (gameStarts)
        state_.GameRunning = true;
    if (!handOffUrl.empty()) {
        state_.GameUrl = handOffUrl;
        windows_.HandOffToGame(handOffUrl, shown_.shown, trusted);
    }
    if (zonePage) {
        if (!zone.empty())
            windows_.ApplyZoneTitle(zone, "");
        windows_.StartServerNameLookup(zone);
    }
}

void SessionController::PortalReturn() {
    windows_.LoginWeb(Profile().PortalUrl);
    // While the boss key has hidden the launcher, the login window waits for the next toggle.
    if (shown_.shown)
        windows_.ShowLoginWindows();
    state_.GameRunning = false;
}

void SessionController::PlayerNamed(const std::string& zone, const std::string& playerName) {
    state_.CurrentZone = zone;
    state_.ApplicationTitle = LauncherTitleWithPlayer(Profile(), playerName);
    DebugOutput(FormatText("app title:%s", {state_.ApplicationTitle}));
    windows_.ShowLauncherTitle(state_.ApplicationTitle);
    if (!zone.empty())
        windows_.ApplyZoneTitle(zone, ":" + playerName);
}

} // namespace quorvane
