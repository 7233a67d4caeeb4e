/*
 * Stands in for the launcher session in tests. A request from an attached window or filter is
 * handed to the session core along with a fresh snapshot of window facts, and the effects the core
 * returns are carried out in order. Carrying out an effect means adding to a list or counter,
 * changing one of the plain widgets, or calling the real window when a pointer to it is set. The
 * widgets changed this way feed the next snapshot, so one request's outcome shapes how the next is
 * judged. A test sets its window pointers and callbacks before the requests that need them, then
 * reads the records.
 */
#pragma once
// The launcher's session for tests of one real window: the real session core answers the
// watched windows' requests, the other windows are plain widgets, and what the effects ask of
// them is recorded (the real window gets what concerns it, as the launcher session would do).
#include "app/app_message_filter.h"
#include "app/helper_deploy.h"
#include "app/launcher_commands.h"
#include "app/session_core.h"
#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/overloaded.h"
#include "base/runtime_values.h"
#include "browser/browser_view.h"
#include "browser/page_sound.h"
#include "game/game_window.h"
#include "login/login_window.h"
#include "platform/shell_open.h"
#include "platform/tick_count.h"

#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::test {

// Single-threaded by design: requests, effects and records share plain members without a lock, and
// the widgets belong to the GUI thread. A QApplication has to exist before one of these is
// constructed.
class RecordingSession {
public:
    SessionCore core{Profile()};
    // Also the context object of each connection made below: when it is destroyed Qt drops those
    // connections, so a window that outlives the session no longer calls into it.
    QWidget login;
    QWidget background;
    // Facts() reads only whether this is set; no effect is sent to it.
    std::unique_ptr<BrowserView> loginView;
    // Not owned, and not set by Attach(): the test assigns it, and resets it to null before the
    // window is destroyed, since Facts() reads through it on every request. While null, effects
    // for the game window are at most recorded.
    GameWindow* game = nullptr;
    QSystemTrayIcon trayIcon;
    std::vector<std::string> loginWebs;
    std::vector<std::string> lookups;
    // Grows in step with trustedHandOffs: entry i of both lists describes the same hand-off.
    std::vector<std::string> handOffs;
    std::vector<bool> trustedHandOffs;
    std::vector<std::string> zoneTitles;
    int placed = 0;
    // Counts both a quit the person confirmed and an outright end of the launcher. Nothing really
    // exits, so the test runs on and can see a second one.
    int terminated = 0;
    int clearCache = 0;
    int updateStarts = 0;
    int portalShown = 0;
    int flashChecks = 0;
    // Every request of the watched windows, in order.
    std::vector<LoginRequest> loginRequests;
    std::vector<GameRequest> gameRequests;
    // What a helper restart does; the launcher's own start in the game directory when unset.
    std::function<void()> onRestartHelper;
    // What a hand-off does besides being recorded and opening the game page.
    std::function<void(const effects::OpenGame&)> onHandOff;
    // A real login window that gets what concerns it (its portal loads, its launcher page),
    // as the launcher session would do; unset, those effects are only recorded.
    LoginWindow* carriedLogin = nullptr;
    std::vector<std::string> portalStops;
    std::vector<std::string> gameStops;
    // The boss key's silence, carried out over every page of the application.
    PageSound sound;

    const GameSession& State() const { return core.State(); }

    // The window's requests go to the core.
    void Attach(LoginWindow* window) {
        QObject::connect(window, &LoginWindow::requested, &login,
                         [this](const LoginRequest& r) { Handle(r); });
    }
    void Attach(GameWindow* window) {
        // Gives the window its starting value; later changes reach it as effects, and then only
        // through `game`.
        window->SetLauncherShown(core.LauncherShown());
        QObject::connect(window, &GameWindow::requested, &login, [this](const GameRequest& r) { Handle(r); });
    }
    void Attach(AppMessageFilter& filter) {
        QObject::connect(&filter, &AppMessageFilter::requested, &login,
                         [this](const LauncherRequest& r) { Handle(r); });
    }
    // The window's requests are recorded.
    void Watch(LoginWindow* window) {
        // Such requests do not reach the core, so they change no state and cause no effects. A
        // window both attached and watched is served by both connections, in the order they were
        // made.
        QObject::connect(window, &LoginWindow::requested, &login,
                         [this](const LoginRequest& r) { loginRequests.push_back(r); });
    }
    void Watch(GameWindow* window) {
        QObject::connect(window, &GameWindow::requested, &login,
                         [this](const GameRequest& r) { gameRequests.push_back(r); });
    }

    // The facts are taken before the core decides, and the core has returned before the first
    // effect runs, so an effect that raises another request finds the core free to take it.
    void Handle(const LoginRequest& r) { Carry(core.Handle(r, Facts())); }
    void Handle(const GameRequest& r) { Carry(core.Handle(r, Facts())); }
    void Handle(const LauncherRequest& r) { Carry(core.Handle(r, Facts())); }
    void ShowHide() { Handle(LauncherRequest{SharedRequest{requests::ShowHide{}}}); }

    // Describes the plain `login` widget, not carriedLogin: showing or minimising the real login
    // window changes nothing here. With no `game`, every game fact is false.
    WindowFacts Facts() const {
        WindowFacts f;
        f.loginWindowExists = true;
        f.loginWindowShowing = login.isVisible();
        f.loginBrowserExists = loginView != nullptr;
        f.gameWindowExists = game != nullptr;
        f.gameWindowShowing = game && game->isVisible();
        f.gameBrowserExists = game && game->GameBrowser();
        f.applicationMinimised = login.isMinimized() || (game && game->isMinimized());
        // Fixed, so the core's behaviour for a launcher that cannot come back is not reachable
        // through this class.
        f.hiddenLauncherCanComeBack = true;
        // Read anew for each request, so the core sees real elapsed time: two requests 300 ms
        // apart carry values about 300 apart.
        f.nowMs = static_cast<std::int64_t>(TickCountMs());
        return f;
    }

private:
    // Visits each effect with one lambda per type and no catch-all, so a new effect type does not
    // compile until it is given a case here.
    void Carry(const Effects& effects) {
        for (const Effect& effect : effects)
            std::visit(Overloaded{
                           [](const effects::Log& e) {
                               if (e.debugOnly)
                                   DebugOutput(e.line);
                               else
                                   Log(e.line);
                           },
                           [this](const effects::LoadPortal& e) {
                               loginWebs.push_back(e.url);
                               if (carriedLogin)
                                   carriedLogin->LoginWeb(e.url);
                           },
                           [this](const effects::OpenGame& e) {
                               handOffs.push_back(e.url);
                               trustedHandOffs.push_back(e.trusted);
                               // Runs before `game` is tested, so the callback may create the game
                               // window and assign it, and the page then opens in that new window.
                               if (onHandOff)
                                   onHandOff(e);
                               if (game)
                                   game->NavigateGame(QString::fromStdString(e.url));
                           },
                           [this](const effects::ReloadGame& e) {
                               if (game)
                                   game->NavigateGame(QString::fromStdString(e.url));
                           },
                           [this](const effects::TitleGame& e) {
                               zoneTitles.push_back(e.zone);
                               if (game)
                                   game->ApplyZoneTitle(e.zone, e.suffix);
                           },
                           [this](const effects::LookUpServerName& e) { lookups.push_back(e.zone); },
                           [this](const effects::TitleLauncher& e) {
                               trayIcon.setToolTip(QString::fromStdString(e.title));
                           },
                           [this](const effects::SetLoginWindowsVisible& e) {
                               // ShowLoginWindow shows `login` alone, so after it the two widgets
                               // can differ; the facts follow `login`.
                               background.setVisible(e.visible);
                               login.setVisible(e.visible);
                           },
                           [this](const effects::SetGameWindowVisible& e) {
                               if (game)
                                   game->setVisible(e.visible);
                           },
                           [this](const effects::ShowLoginWindow&) { login.show(); },
                           [this](const effects::TellGameLauncherShown& e) {
                               if (game)
                                   game->SetLauncherShown(e.shown);
                           },
                           [](const effects::RestoreApplication&) {},
                           [this](const effects::MinimiseApplication&) {
                               // The plain login widget is left as it is; the next snapshot
                               // reports the application minimised because of the game window
                               // alone.
                               if (game)
                                   game->showMinimized();
                           },
                           [this](const effects::PlaceLoginWindows&) { ++placed; },
                           [](const effects::KeepAboveLoginWindows&) {},
                           [this](const effects::ShowClearCache&) { ++clearCache; },
                           // As the launcher does: the helper starts again in the game directory.
                           [this](const effects::RestartHelper&) {
                               if (onRestartHelper)
                                   onRestartHelper();
                               else
                                   StartHelper(Profile(), Runtime());
                           },
                           [this](const effects::StartUpdates&) { ++updateStarts; },
                           [this](const effects::PortalOnScreen&) { ++portalShown; },
                           [this](const effects::StartFlashCheck&) { ++flashChecks; },
                           [this](const effects::AskToQuit&) {
                               // A refusal leaves the count unchanged.
                               if (PersonConfirmsQuit())
                                   ++terminated;
                           },
                           [](const effects::OpenHostsFile&) { OpenHosts(); },
                           [](const effects::OpenInBrowser& e) { GetShellOpener().OpenUrl(e.url); },
                           [](const effects::StartClientUpdater& e) { StartClientUpdater(e.url); },
                           [this](const effects::EndLauncher&) { ++terminated; },
                           [](const effects::AnswerSecondStart&) {},
                           [this](const effects::ShowPortalStopped& e) {
                               portalStops.push_back(e.reason);
                               if (carriedLogin)
                                   carriedLogin->ShowPortalStopped(e.reason);
                           },
                           [this](const effects::ShowGameStopped& e) {
                               gameStops.push_back(e.reason);
                               if (game)
                                   game->ShowGameStopped(e.reason, e.again);
                           },
                           [this](const effects::ReleaseFlashCheck&) {
                               if (carriedLogin)
                                   carriedLogin->ReleaseFlashCheck();
                           },
                           [this](const effects::SilencePages& e) {
                               // The pages are gathered at this moment, while Restore() takes no
                               // list: both calls have to go to the same `sound` object.
                               if (e.silent)
                                   sound.Silence(ApplicationPages());
                               else
                                   sound.Restore();
                           },
                           [this](const effects::ConcealQuestions& e) {
                               if (carriedLogin)
                                   carriedLogin->ConcealQuestions(e.concealed);
                           },
                       },
                       effect);
    }
};

} // namespace quorvane::test
