/*
 * Turns the requests that windows emit into changes of the session state and calls on the windows
 * view. The attach methods connect a window's signal to a public Handle, which runs the branch for
 * the alternative the variant holds and passes shared requests and client commands on to the
 * private overloads. Zone, game address, title and the running flag live in state_. Visibility
 * lives in shown_, which ShowHide and BringBack pass on to the game window after they have run.
 */
#include "app/session_controller.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/query_string.h"
#include "base/text_format.h"
#include "game/game_window.h"
#include "game/zone_title.h"
#include "login/login_navigation.h"
#include "login/login_window.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <QTimer>

namespace quorvane {
namespace {

// One lambda per alternative for std::visit.
template <typename... F> struct Overloaded : F... { using F::operator()...; };

} // namespace

SessionController::SessionController(LauncherWindowsView& windows, QObject* parent)
    : QObject(parent), windows_(windows) {
    // This is a copy, so the profile's names have to be filled in before the controller is built.
    // The text stands until PlayerNamed replaces it.
    state_.ApplicationTitle = Profile().LauncherTitleFormat;
}

void SessionController::AttachGameWindow(GameWindow* game) {
    // A game window made while the launcher is hidden learns that here; afterwards it hears of
    // visibility only from ShowHide and BringBack.
    game->SetLauncherShown(shown_.shown);
    // Passing this as the context object ends the connection when the controller is destroyed, so
    // the lambda can't run on a dead one.
    connect(game, &GameWindow::requested, this, [this](const GameRequest& r) { Handle(r); });
}

void SessionController::AttachLoginWindow(LoginWindow* login) {
    connect(login, &LoginWindow::requested, this, [this](const LoginRequest& r) { Handle(r); });
}

void SessionController::Handle(const LoginRequest& request) {
    // Each alternative of the variant needs a lambda that accepts it, so a new request type
    // without one fails to compile. The nested Handle(r) picks the overload for SharedRequest by
    // exact match and doesn't come back here.
    std::visit(Overloaded{
                   [this](const requests::HandOff& r) { HandOff(r); },
                   [this](const requests::GameBootKept& r) {
                       // The zone is recorded even when zonePage is false, in which case EnterZone
                       // returns without touching the windows. GameRunning keeps its value on this
                       // path.
                       state_.CurrentZone = r.zone;
                       EnterZone(r.zone, r.zonePage);
                   },
                   [this](const requests::EnterAirClient& r) { EnterAirClient(r.url); },
                   [this](const requests::Quit&) { windows_.Terminate(); },
                   [this](const requests::FirstShown&) { windows_.StartUpdates(); },
                   [this](const requests::PortalShown&) { windows_.PortalShown(); },
                   [this](const requests::FlashCheckWanted&) { windows_.StartFlashCheck(); },
                   [this](const requests::WindowsPlaced&) { windows_.KeepAboveLoginWindows(); },
                   [this](const SharedRequest& r) { Handle(r); },
               },
               request);
}

void SessionController::Handle(const GameRequest& request) {
    std::visit(Overloaded{
                   [this](const requests::GameBooted& r) {
                       state_.CurrentZone = r.zone;
                       state_.GameRunning = true;
                       // Passing true means a boot in the game window always starts the name
                       // lookup.
                       EnterZone(r.zone, true);
                   },
                   [this](const requests::PortalReturn&) { PortalReturn(); },
                   [this](const requests::Terminate&) { windows_.Terminate(); },
                   [this](const ClientCommand& c) { Handle(c); },
                   [this](const SharedRequest& r) { Handle(r); },
               },
               request);
}

void SessionController::Handle(const SharedRequest& request) {
    std::visit(Overloaded{
                   [this](const requests::ShowHide&) { ShowHide(); },
                   [this](const requests::Reload&) { Reload(); },
                   [this](const requests::ClearCache&) { windows_.ShowClearCache(); },
                   [](const requests::OpenHosts&) { OpenHosts(); },
                   [this](const requests::Exit&) { ConfirmExit(); },
                   [this](const requests::MinimiseAll&) { windows_.MinimiseApplication(); },
               },
               request);
}

void SessionController::Handle(const ClientCommand& command) {
    std::visit(Overloaded{
                   // The game window has sized itself already.
                   [](const commands::Screen&) {},
                   [this](const commands::PlayerNamed& c) { PlayerNamed(c); },
                   [this](const commands::RestartHelper&) { windows_.RestartHelper(); },
               },
               command);
}

void SessionController::ShowHide() {
    // The qualified name is needed: a plain ShowHide would find this member, which takes no
    // arguments. The game window is told afterwards because the call is handed shown_ and may
    // change it.
    quorvane::ShowHide(windows_, shown_, state_);
    if (GameWindow* game = windows_.GameWindowIfMade())
        game->SetLauncherShown(shown_.shown);
}

bool SessionController::BringBack() {
    const bool wasAway = quorvane::BringBack(windows_, shown_, state_);
    if (GameWindow* game = windows_.GameWindowIfMade())
        game->SetLauncherShown(shown_.shown);
    return wasAway;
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

void SessionController::EnterZone(const std::string& zone, bool zonePage) {
    if (!zonePage)
        return;
    // An empty zone keeps the present title but still starts the lookup. Zone "12" is shown at
    // once with no suffix, and the lookup follows.
    if (!zone.empty())
        windows_.ApplyZoneTitle(zone, "");
    windows_.StartServerNameLookup(zone);
}

void SessionController::HandOff(const requests::HandOff& handOff) {
    // The state is filled before the window call, so whatever reads State() during it sees the new
    // zone and address. EnterZone has to come after HandOffToGame, which makes the game window on
    // demand; before that there may be no window to title.
    state_.CurrentZone = handOff.zone;
    state_.GameRunning = true;
    state_.GameUrl = handOff.gameUrl;
    windows_.HandOffToGame(handOff.gameUrl, shown_.shown, handOff.trusted);
    EnterZone(handOff.zone, handOff.zonePage);
}

void SessionController::PortalReturn() {
    // The portal address goes to the login window whether or not the launcher is shown; only the
    // showing depends on shown_. GameRunning drops last, so it still reads true during both window
    // calls.
    windows_.LoginWeb(Profile().PortalUrl);
    // While the boss key has hidden the launcher, the login window waits for the next toggle.
    if (shown_.shown)
        windows_.ShowLoginWindows();
    state_.GameRunning = false;
}

void SessionController::PlayerNamed(const commands::PlayerNamed& named) {
    // An empty zone also overwrites CurrentZone, but then only the launcher's title changes. With
    // zone "8" and player "Ann" the game window is given the suffix ":Ann".
    state_.CurrentZone = named.zone;
    state_.ApplicationTitle = LauncherTitleWithPlayer(Profile(), named.playerName);
    DebugOutput(FormatText("app title:%s", {state_.ApplicationTitle}));
    windows_.ShowLauncherTitle(state_.ApplicationTitle);
    if (!named.zone.empty())
        windows_.ApplyZoneTitle(named.zone, ":" + named.playerName);
}

void SessionController::EnterAirClient(const std::string& url) {
    const BuildProfile& p = Profile();
    // A rejected address leaves the flag unset, so a later proper one can still start the client.
    // The flag is set before the start, which keeps a repeated request from launching a second
    // updater while the termination is still queued.
    if (airClientEntered_ || url.empty() || !AddressNamesPage(url, p.AirGameBootPage))
        return;
    airClientEntered_ = true;
    Log(FormatText("进入air版本客户端(%s):%s:%s:%s",
                   {url, GetParam(url, "pid"), GetParam(url, "qid"), GetParam(url, "thisdomain")}));
    const std::string privateDir = PrivateFilesDirectory();
    // The address is handed over as exactly one argument: no shell ever parses it.
    StartDetached(privateDir + p.UpdaterExeName, {url}, privateDir);
    // The launcher ends once the request that asked for the client has returned.
    QTimer::singleShot(0, this, [this] { windows_.Terminate(); });
}

} // namespace quorvane
