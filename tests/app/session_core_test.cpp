/*
 * Sends requests to the session core one at a time and checks the effects it returns, with no real
 * window, browser or clock. Ask hands the core the facts of a simulated desk, and the desk then
 * applies the returned effects to those same facts, so the next request is judged against the
 * outcome of the one before. Because of this the order of calls within a test matters, and a test
 * changes a fact by hand where the change would come from outside the core. Expected effects are
 * compared as ordered lists of strings, so an extra, missing or moved effect fails a test. Time is
 * the desk's nowMs, which moves only when a test changes it.
 */
#include "app/session_core.h"
#include "base/overloaded.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using Actions = std::vector<std::string>;

// The launcher's windows as flags that the core's effects change, as the launcher session's
// windows would; every effect but the log lines is recorded in order.
struct Desk {
    // The starting scene is the login window in sight, a game window that exists but is hidden,
    // and a way back from hiding. nowMs is not named here and keeps the default that WindowFacts
    // gives it.
    WindowFacts facts{.loginWindowExists = true,
                      .loginWindowShowing = true,
                      .loginBrowserExists = true,
                      .gameWindowExists = true,
                      .gameWindowShowing = false,
                      .gameBrowserExists = true,
                      .applicationMinimised = false,
                      .hiddenLauncherCanComeBack = true};
    // Ask empties this before each request, so it holds the effects of the latest request only.
    Actions actions;
    // Emptied together with the actions. A test must read the lines before its next request or
    // they are gone.
    std::vector<std::string> logLines;
    // Ask does not clear this one. It keeps the latest answer to a second start until another
    // answer replaces it or StartAfresh makes a new desk.
    std::string reply;

    // What a person sees: some launcher window on screen or in the task bar.
    bool SomeWindowReachable() const { return facts.loginWindowShowing || facts.gameWindowShowing; }

    // The visitor has no catch-all, so an effect type that none of the lambdas accepts stops the
    // build until it gets its own string here. Effects are applied in the order the core gave
    // them.
    void Apply(const Effects& effects) {
        for (const Effect& effect : effects)
            std::visit(
                Overloaded{
                    [&](const effects::Log& e) { logLines.push_back(e.line); },
                    [&](const effects::SetLoginWindowsVisible& e) {
                        // Two effects can show the login window. This one is recorded as
                        // "login+bg", ShowLoginWindow as "login show", so a test can tell which
                        // was used although both set the same flag.
                        facts.loginWindowShowing = e.visible;
                        actions.push_back(e.visible ? "login+bg show" : "login+bg hide");
                    },
                    [&](const effects::SetGameWindowVisible& e) {
                        // The action is recorded even when the flag already has that value, which
                        // is why "game hide" appears in lists where the game window was not
                        // showing.
                        facts.gameWindowShowing = e.visible;
                        actions.push_back(e.visible ? "game show" : "game hide");
                    },
                    [&](const effects::RestoreApplication&) {
                        facts.applicationMinimised = false;
                        actions.push_back("restore");
                    },
                    [&](const effects::MinimiseApplication&) {
                        // Only the minimised flag changes. The windows' showing flags stay as they
                        // were, so SomeWindowReachable still counts a minimised window, which is
                        // in the task bar.
                        facts.applicationMinimised = true;
                        actions.push_back("minimise");
                    },
                    [&](const effects::PlaceLoginWindows&) { actions.push_back("place"); },
                    [&](const effects::LoadPortal& e) { actions.push_back("LoginWeb " + e.url); },
                    [&](const effects::ReloadGame& e) { actions.push_back("NavigateGame " + e.url); },
                    [&](const effects::OpenGame& e) {
                        // Builds one string from two flags: trusted and shown gives "OpenGame
                        // trusted " and the address, neither gives "OpenGame unseen " and the
                        // address. The game window's flag is not touched, so tests that need it in
                        // sight set it themselves.
                        actions.push_back(std::string("OpenGame ") + (e.trusted ? "trusted " : "") +
                                          (e.show ? "" : "unseen ") + e.url);
                    },
                    [&](const effects::TitleGame& e) { actions.push_back("title " + e.zone + e.suffix); },
                    [&](const effects::LookUpServerName& e) { actions.push_back("lookup " + e.zone); },
                    [&](const effects::TitleLauncher& e) { actions.push_back("launcher title " + e.title); },
                    [&](const effects::ShowLoginWindow&) {
                        facts.loginWindowShowing = true;
                        actions.push_back("login show");
                    },
                    [&](const effects::TellGameLauncherShown& e) {
                        actions.push_back(e.shown ? "game told shown" : "game told hidden");
                    },
                    [&](const effects::KeepAboveLoginWindows&) { actions.push_back("keep above"); },
                    [&](const effects::ShowClearCache&) { actions.push_back("cleaner"); },
                    [&](const effects::RestartHelper&) { actions.push_back("restart helper"); },
                    [&](const effects::StartUpdates&) { actions.push_back("start updates"); },
                    [&](const effects::PortalOnScreen&) { actions.push_back("portal on screen"); },
                    [&](const effects::StartFlashCheck&) { actions.push_back("flash check"); },
                    [&](const effects::AskToQuit&) { actions.push_back("ask to quit"); },
                    [&](const effects::OpenHostsFile&) { actions.push_back("hosts"); },
                    [&](const effects::OpenInBrowser& e) { actions.push_back("browser " + e.url); },
                    [&](const effects::StartClientUpdater& e) {
                        actions.push_back("client updater " + e.url);
                    },
                    [&](const effects::EndLauncher& e) {
                        actions.push_back(e.afterThisRequest ? "end after" : "end");
                    },
                    [&](const effects::AnswerSecondStart& e) { reply = e.reply; },
                    [&](const effects::ShowPortalStopped& e) {
                        actions.push_back("portal stopped " + e.reason);
                    },
                    [&](const effects::ShowGameStopped& e) {
                        actions.push_back(std::string("game stopped ") + (e.again ? "again " : "") +
                                          e.reason);
                    },
                    [&](const effects::ReleaseFlashCheck&) { actions.push_back("release flash check"); },
                    [&](const effects::SilencePages& e) {
                        actions.push_back(e.silent ? "silence" : "sound");
                    },
                    [&](const effects::ConcealQuestions& e) {
                        actions.push_back(e.concealed ? "questions away" : "questions back");
                    },
                },
                effect);
    }
};

// GoogleTest builds a new fixture for each test, so no core or desk state passes from one test to
// another. Only a test that loops over several scenes needs StartAfresh.
class SessionCoreTest : public testing::Test {
protected:
    BuildProfile profile_ = MakeProfile("c:1", "portal:2");
    // Held in an optional so that StartAfresh can destroy the core and build a new one in the same
    // place.
    std::optional<SessionCore> core_{std::in_place, profile_};
    Desk desk_;

    // Puts every fact back to its starting value as well, so a test must call this before it
    // changes facts for a scene, not after.
    void StartAfresh() {
        core_.emplace(profile_);
        desk_ = Desk{};
    }

    // The requests, each answered against the desk as it is and applied to it.
    template <typename R> Actions Ask(const R& request) {
        // Cleared before the core handles the request, so a request without effects leaves both
        // lists empty and the tests can check for silence.
        desk_.actions.clear();
        desk_.logLines.clear();
        // Picks the Handle overload by which variant can be built from the request. Whatever fits
        // LoginRequest goes in as one, even if another variant takes it too; the first two
        // branches are for requests that do not fit it. The branches not chosen are discarded at
        // compile time, so they need not be valid for this type.
        if constexpr (std::is_constructible_v<LauncherRequest, R> &&
                      !std::is_constructible_v<LoginRequest, R>)
            desk_.Apply(core_->Handle(LauncherRequest{request}, desk_.facts));
        else if constexpr (std::is_constructible_v<GameRequest, R> &&
                           !std::is_constructible_v<LoginRequest, R>)
            desk_.Apply(core_->Handle(GameRequest{request}, desk_.facts));
        else
            desk_.Apply(core_->Handle(LoginRequest{request}, desk_.facts));
        return desk_.actions;
    }
    // The same request hides and shows. What a press does depends on what the core remembers of
    // earlier presses and on the desk's facts, so tests count their presses.
    Actions BossKey() { return Ask(SharedRequest{requests::ShowHide{}}); }
    // A game runs in the game window, which the login window gave way to.
    void GameRuns() {
        // The request makes the core count a game as running, with no address to reload. The two
        // flags are set after it, so the scene is the same whatever effects the request had.
        Ask(requests::GameBooted{""});
        desk_.facts.loginWindowShowing = false;
        desk_.facts.gameWindowShowing = true;
    }
};

// The first press hides and the second undoes it. "game hide" stands in both lists: with no game
// running, the game window must stay away on the way back too.
TEST_F(SessionCoreTest, BossKeyOnTheLoginPage) {
    EXPECT_EQ(BossKey(),
              (Actions{"login+bg hide", "game hide", "silence", "questions away", "game told hidden"}));
    // The core keeps its own record of being hidden, and the next press gives the showing list
    // instead of the hiding one.
    EXPECT_FALSE(core_->LauncherShown());
    EXPECT_EQ(BossKey(), (Actions{"login+bg show", "game hide", "restore", "place", "sound", "questions back",
                                  "game told shown"}));
}

// With a game running, the way back must show the game window and leave the login window hidden,
// the reverse of the login page's case. The flags are checked rather than the list, as they are
// what a player would see.
TEST_F(SessionCoreTest, BossKeyWhileTheGameRunsBringsOnlyTheGameWindowBack) {
    GameRuns();
    BossKey();
    EXPECT_FALSE(desk_.facts.gameWindowShowing);
    EXPECT_FALSE(desk_.facts.loginWindowShowing);
    BossKey();
    EXPECT_TRUE(desk_.facts.gameWindowShowing);
    EXPECT_FALSE(desk_.facts.loginWindowShowing);

    // the game ended while hidden: the login window waits for the toggle that shows again
    BossKey();
    // While hidden the portal is loaded but no "login show" follows, or the return from a game
    // would bring a window up that the player had put away.
    EXPECT_EQ(Ask(requests::PortalReturn{}), (Actions{"LoginWeb http://portal:2/micro"}));
    // This is the fourth press, so it shows. The game has ended by now, and the login window comes
    // back where the second press brought the game window.
    EXPECT_EQ(BossKey(), (Actions{"login+bg show", "game hide", "restore", "place", "sound", "questions back",
                                  "game told shown"}));
}

TEST_F(SessionCoreTest, BossKeyWithoutAGameWindow) {
    // Without a game window the core must neither hide it nor tell its page anything, so both game
    // entries drop out. Silencing the pages and putting questions away still happen.
    desk_.facts.gameWindowExists = false;
    EXPECT_EQ(BossKey(), (Actions{"login+bg hide", "silence", "questions away"}));
}

// With no tray and no system-wide key, hidden windows could never come back: every boss-key
// press, in any state of the game, leaves a window on screen or in the task bar.
TEST_F(SessionCoreTest, BossKeyWithoutATrayNeverLeavesNoWindow) {
    for (bool gameRunning : {false, true}) {
        SCOPED_TRACE(gameRunning ? "game running" : "login page");
        StartAfresh();
        // Must follow StartAfresh, which sets this fact back to true.
        desk_.facts.hiddenLauncherCanComeBack = false;
        if (gameRunning)
            GameRuns();
        // Minimising replaces hiding. The game is told it is shown, not hidden, and the questions
        // are not put away, since the launcher can still be reached in the task bar.
        EXPECT_EQ(BossKey(), (Actions{"minimise", "silence", "game told shown"}));
        EXPECT_EQ(desk_.logLines,
                  (std::vector<std::string>{"boss key with no way back from hiding (no tray, no "
                                            "system-wide key): the launcher minimises to the task bar"}));
        EXPECT_TRUE(desk_.SomeWindowReachable());
        // The second press finds the windows minimised and brings them back. The third, further
        // down, minimises them again.
        BossKey();
        EXPECT_FALSE(desk_.facts.applicationMinimised);
        EXPECT_TRUE(desk_.SomeWindowReachable());
        EXPECT_TRUE(core_->LauncherShown());
        // restored from the task bar by hand: the next press minimises again
        BossKey();
        EXPECT_TRUE(desk_.facts.applicationMinimised);
        // Cleared by hand, as when the player restores the window without the key. The core learns
        // of it from the WindowRestored request that follows.
        desk_.facts.applicationMinimised = false;
        EXPECT_EQ(Ask(requests::WindowRestored{}), (Actions{"sound"})) << "in sight again, heard again";
        // A repeated notice has nothing left to undo, so the sound effect comes once per
        // minimising.
        EXPECT_TRUE(Ask(requests::WindowRestored{}).empty());
        // The notice also ended what the key had begun. Without that, this press would try to
        // bring back windows that are already in sight instead of minimising them.
        EXPECT_EQ(BossKey(), (Actions{"minimise", "silence", "game told shown"}));
    }
}

// The way back went away while the windows were hidden (a tray that ended): the next press
// shows them.
TEST_F(SessionCoreTest, HiddenWhenTheTrayWentAwayComesBack) {
    BossKey();
    EXPECT_FALSE(desk_.facts.loginWindowShowing);
    // Changed after the windows were hidden. The missing way back rules out hiding, but must not
    // stop a press from showing what is hidden already.
    desk_.facts.hiddenLauncherCanComeBack = false;
    BossKey();
    EXPECT_TRUE(desk_.facts.loginWindowShowing);
    EXPECT_TRUE(core_->LauncherShown());
}

// A way back came while the key had minimised the windows (a global shortcut bound late): the
// next press brings them back rather than hiding them out of the task bar.
TEST_F(SessionCoreTest, MinimisedWhenAWayBackCameComesBack) {
    desk_.facts.hiddenLauncherCanComeBack = false;
    BossKey();
    EXPECT_TRUE(desk_.facts.applicationMinimised);
    desk_.facts.hiddenLauncherCanComeBack = true;
    // The full showing list, though the windows were only minimised: a press that follows a
    // minimising press brings the launcher back, whatever the facts now allow.
    EXPECT_EQ(BossKey(), (Actions{"login+bg show", "game hide", "restore", "place", "sound", "questions back",
                                  "game told shown"}));
    EXPECT_TRUE(core_->LauncherShown());
    // Back in sight and with a way back available, the key hides again rather than minimises.
    EXPECT_EQ(BossKey(),
              (Actions{"login+bg hide", "game hide", "silence", "questions away", "game told hidden"}));
}

// Each condition is broken alone first: the flag false with a login window, then the flag true
// without one. Only with both met does the request give the same list as a boss-key press.
TEST_F(SessionCoreTest, HotKeyIsTheBossKeyOnlyForF9WithALoginWindow) {
    EXPECT_TRUE(Ask(requests::HotKey{false}).empty());
    desk_.facts.loginWindowExists = false;
    EXPECT_TRUE(Ask(requests::HotKey{true}).empty());
    desk_.facts.loginWindowExists = true;
    EXPECT_EQ(Ask(requests::HotKey{true}),
              (Actions{"login+bg hide", "game hide", "silence", "questions away", "game told hidden"}));
}

TEST_F(SessionCoreTest, SecondStartShowsHiddenRestoresMinimisedLeavesShownAlone) {
    struct Case {
        const char* name;
        // The boss key is pressed before the second start. Together with noWayBack the press
        // minimises instead of hiding.
        bool hiddenByKey;
        bool minimised;
        bool noWayBack;
        Actions actions;
        std::string reply;
    } cases[] = {
        {"hidden",
         true,
         false,
         false,
         {"login+bg show", "game hide", "restore", "place", "sound", "questions back", "game told shown"},
         "shown"},
        {"minimised", false, true, false, {"restore", "place", "game told shown"}, "shown"},
        {"in sight", false, false, false, {}, "running"},
        // minimised by the boss key where the platform never says so (a Wayland client)
        {"minimised unseen", true, false, true, {"restore", "place", "sound", "game told shown"}, "shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        // Set before the key is pressed, since it decides whether the press hides or minimises.
        desk_.facts.hiddenLauncherCanComeBack = !c.noWayBack;
        if (c.hiddenByKey) {
            BossKey();
            // Takes back what a minimising press set on the desk, so in the "minimised unseen" row
            // the facts show a launcher in sight. The core must then rely on its own memory of the
            // press to answer "shown".
            desk_.facts.applicationMinimised = false;
        }
        desk_.facts.applicationMinimised = desk_.facts.applicationMinimised || c.minimised;
        EXPECT_EQ(Ask(requests::SecondStart{}), c.actions);
        EXPECT_EQ(desk_.reply, c.reply);
        EXPECT_EQ(desk_.logLines.back(), c.reply == "shown" ? "second start: the launcher came back"
                                                            : "second start: the launcher was in sight");
        EXPECT_TRUE(core_->LauncherShown());
        // The effects of the first second start have already changed the desk and the core, so the
        // same request now finds nothing to bring back.
        Ask(requests::SecondStart{});
        EXPECT_EQ(desk_.reply, "running") << "once back, a further start finds it in sight";
    }
}

TEST_F(SessionCoreTest, PortalWhoseRendererEndsComesBackButNeverInALoop) {
    using Lines = std::vector<std::string>;
    const Actions portal{"LoginWeb http://portal:2/micro"};
    // The clock starts at 1000 and moves only by the steps below, so each distance to the guard is
    // exact to the millisecond.
    desk_.facts.nowMs = 1000;
    EXPECT_EQ(Ask(requests::PortalRendererEnded{"killed (signal 9)"}), portal);
    EXPECT_EQ(desk_.logLines,
              (Lines{"portal renderer ended (killed (signal 9)): the portal is loaded again"}));

    // again just before the guard's time is up: the launcher's page, said once
    desk_.facts.nowMs += kRendererGuardMs - 1;
    // The portal was loaded again at 1000 and this end comes at 1000 + kRendererGuardMs - 1, one
    // millisecond inside the guard. The core shows the stopped page instead of loading, or a page
    // that keeps crashing would reload for ever.
    EXPECT_EQ(Ask(requests::PortalRendererEnded{"crashed (signal 11)"}),
              (Actions{"portal stopped crashed (signal 11)"}));
    EXPECT_EQ(desk_.logLines,
              (Lines{"portal renderer ended again (crashed (signal 11)) within 30 s of coming "
                     "back: the portal waits for the player"}));
    // Now kRendererGuardMs + 9 after that load, so the guard's time is over. Still nothing
    // happens, because the stopped page is already up and waits for the player.
    desk_.facts.nowMs += 10;
    EXPECT_TRUE(Ask(requests::PortalRendererEnded{"killed (signal 9)"}).empty());
    EXPECT_TRUE(desk_.logLines.empty());

    // the player's button brings it back, and the guard counts from then
    EXPECT_EQ(Ask(requests::LoadPortalAgain{}), portal);
    EXPECT_TRUE(Ask(requests::LoadPortalAgain{}).empty()) << "a second click of a page that is gone";
    // One millisecond inside the guard again, this time counted from the player's button, so a
    // load the player asked for is guarded like an automatic one.
    desk_.facts.nowMs += kRendererGuardMs - 1;
    EXPECT_EQ(Ask(requests::PortalRendererEnded{"killed (signal 9)"}),
              (Actions{"portal stopped killed (signal 9)"}));
    // the reload command takes the page away too; a later end, long after, comes back by itself
    EXPECT_EQ(Ask(SharedRequest{requests::Reload{}}), portal);
    // Exactly kRendererGuardMs after the reload is already outside the guard: one less stops the
    // portal, this loads it.
    desk_.facts.nowMs += kRendererGuardMs;
    EXPECT_EQ(Ask(requests::PortalRendererEnded{"killed (signal 9)"}), portal);
}

TEST_F(SessionCoreTest, PortalWhoseRendererEndsDuringAGameLoadsOnTheReturn) {
    Ask(requests::HandOff{"5", "http://g/fennic_gameboot.php?zoneid=5", false, true});
    // The end is logged but has no effect while a game runs. The portal is not in use then, and
    // the return from the game loads it in any case.
    EXPECT_TRUE(Ask(requests::PortalRendererEnded{"killed (signal 9)"}).empty());
    EXPECT_EQ(desk_.logLines,
              (std::vector<std::string>{"portal renderer ended (killed (signal 9)): the portal is "
                                        "loaded again on the return from the game"}));
    EXPECT_EQ(Ask(requests::PortalReturn{}), (Actions{"LoginWeb http://portal:2/micro", "login show"}));
}

// Unlike the portal, the game is not loaded again by itself, not even after a first end. The guard
// only decides whether the stopped page says "again".
TEST_F(SessionCoreTest, GameWhoseRendererEndsWaitsForThePlayer) {
    const std::string game = "http://g/fennic_gameboot.php?zoneid=5&sign=once";
    // The steps share one core and run in order, each building on the state left by those before
    // it, so a row cannot be moved or dropped alone.
    struct Step {
        const char* name;
        // Added to the clock before the request, so it counts from the previous step. "ended soon
        // after" comes kRendererGuardMs - 1 after the load and is an "again"; "ended long after"
        // comes the full guard after and is not.
        std::int64_t afterMs;
        GameRequest request;
        Actions actions;
        std::vector<std::string> logLines;
    } steps[] = {
        {"ended",
         0,
         requests::GameRendererEnded{"killed (signal 9)"},
         {"game stopped killed (signal 9)"},
         {"game renderer ended (killed (signal 9)): the game waits for the player"}},
        {"loaded again",
         5,
         requests::LoadGameAgain{},
         {"NavigateGame " + game},
         {"game page loaded again at the player's word"}},
        {"ended soon after",
         kRendererGuardMs - 1,
         requests::GameRendererEnded{"crashed (signal 11)"},
         {"game stopped again crashed (signal 11)"},
         {"game renderer ended again (crashed (signal 11)) within 30 s of loading again: the game waits for "
          "the player"}},
        {"loaded again once more", 5, requests::LoadGameAgain{}, {"NavigateGame " + game}, {}},
        {"ended long after",
         kRendererGuardMs,
         requests::GameRendererEnded{"killed (signal 9)"},
         {"game stopped killed (signal 9)"},
         {}},
        {"back to the portal",
         5,
         requests::PortalReturn{},
         {"LoginWeb http://portal:2/micro", "login show"},
         {}},
        {"ended with no game",
         5,
         requests::GameRendererEnded{"killed (signal 9)"},
         {},
         {"game renderer ended (killed (signal 9)) with no game running"}},
        {"a stale button", 5, requests::LoadGameAgain{}, {}, {}},
    };
    // The core keeps the address from the hand-off, and each "NavigateGame" in the table repeats
    // it.
    Ask(requests::HandOff{"5", game, false, true});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        desk_.facts.nowMs += step.afterMs;
        EXPECT_EQ(Ask(step.request), step.actions);
        // An empty list in a row means the lines are not checked, not that none were logged.
        if (!step.logLines.empty()) {
            EXPECT_EQ(desk_.logLines, step.logLines);
        }
    }
}

// The check is neither loaded again nor guarded by time; releasing it is the only effect.
TEST_F(SessionCoreTest, FlashCheckWhoseRendererEndsIsReleased) {
    EXPECT_EQ(Ask(requests::FlashCheckRendererEnded{"killed (signal 9)"}), (Actions{"release flash check"}));
    EXPECT_EQ(desk_.logLines, (std::vector<std::string>{
                                  "Flash check renderer ended (killed (signal 9)): the check is released"}));
}

TEST_F(SessionCoreTest, ReloadInBothStates) {
    EXPECT_EQ(Ask(SharedRequest{requests::Reload{}}), (Actions{"LoginWeb http://portal:2/micro"}));
    EXPECT_EQ(desk_.logLines, (std::vector<std::string>{"F5 reload login_url!!!"}));

    Ask(requests::HandOff{"5", "http://g/fennic_gameboot.php?zoneid=5", false, true});
    // Set by hand because the desk records OpenGame without changing which window shows.
    desk_.facts.loginWindowShowing = false;
    desk_.facts.gameWindowShowing = true;
    // With a game running and its window showing, the same request goes to the address kept from
    // the hand-off instead of to the portal.
    EXPECT_EQ(Ask(SharedRequest{requests::Reload{}}),
              (Actions{"NavigateGame http://g/fennic_gameboot.php?zoneid=5"}));
    EXPECT_EQ(desk_.logLines, (std::vector<std::string>{"F5 reload game_url!!!"}));
}

TEST_F(SessionCoreTest, ReloadDoesNothingWhenNothingFits) {
    // a game booted in the game window has no address of the launcher's to reload, and the
    // login window, though shown, does not reload while a game runs
    Ask(requests::GameBooted{""});
    desk_.facts.gameWindowShowing = true;
    EXPECT_TRUE(Ask(SharedRequest{requests::Reload{}}).empty());
    // the game window shows while no game runs, and the login window has no browser
    Ask(requests::PortalReturn{});
    // The return ended the game, but the game window's flag set earlier is still true. The login
    // window has no browser to load the portal into, so neither window offers anything to reload.
    desk_.facts.loginBrowserExists = false;
    EXPECT_TRUE(Ask(SharedRequest{requests::Reload{}}).empty());
}

// ReloadKey is narrower than the shared Reload: it does not reload a game. The two things that
// block it are tried apart, first a game window in sight with no game running, then a running game
// whose window is hidden.
TEST_F(SessionCoreTest, F5ReloadsThePortalOnlyWhileTheLoginWindowIsInFront) {
    EXPECT_EQ(Ask(requests::ReloadKey{}), (Actions{"LoginWeb http://portal:2/micro"}));
    desk_.facts.gameWindowShowing = true;
    EXPECT_TRUE(Ask(requests::ReloadKey{}).empty());
    desk_.facts.gameWindowShowing = false;
    Ask(requests::GameBooted{""});
    EXPECT_TRUE(Ask(requests::ReloadKey{}).empty());
}

TEST_F(SessionCoreTest, F12OpensThePortalOnlyInDebugMode) {
    EXPECT_TRUE(Ask(requests::PortalInBrowserKey{}).empty());
    Ask(requests::ToggleDebugMode{});
    EXPECT_TRUE(core_->State().debugMode);
    EXPECT_EQ(Ask(requests::PortalInBrowserKey{}), (Actions{"browser http://portal:2/micro"}));
    Ask(requests::ToggleDebugMode{});
    EXPECT_TRUE(Ask(requests::PortalInBrowserKey{}).empty());
}

TEST_F(SessionCoreTest, HandOffOpensTheGameAndEntersTheZone) {
    // The zone gives the title and the name lookup, both after the game is opened. The first flag
    // becomes "trusted" in the effect.
    EXPECT_EQ(Ask(requests::HandOff{"12", "http://g/fennic_gameboot.php?zoneid=12", true, true}),
              (Actions{"OpenGame trusted http://g/fennic_gameboot.php?zoneid=12", "title 12", "lookup 12"}));
    EXPECT_EQ(core_->State().currentZone, "12");
    EXPECT_TRUE(core_->State().gameRunning);
    EXPECT_EQ(core_->State().gameUrl, "http://g/fennic_gameboot.php?zoneid=12");

    // not the zone page: no title, no lookup; while hidden by the boss key the game loads unseen
    BossKey();
    // The boss key hid the launcher just before, so the core asks for the game to open unseen and
    // it does not break the hiding.
    EXPECT_EQ(Ask(requests::HandOff{"", "http://g/other.php?a=1", false, false}),
              (Actions{"OpenGame unseen http://g/other.php?a=1"}));
}

TEST_F(SessionCoreTest, PortalReturnLoadsThePortalAndShowsTheLoginWindowUnlessHidden) {
    GameRuns();
    EXPECT_EQ(Ask(requests::PortalReturn{}), (Actions{"LoginWeb http://portal:2/micro", "login show"}));
    EXPECT_FALSE(core_->State().gameRunning);
    GameRuns();
    // The second GameRuns is needed because the return above ended the first game. Once hidden,
    // the portal still loads, and only "login show" is held back.
    BossKey();
    EXPECT_EQ(Ask(requests::PortalReturn{}), (Actions{"LoginWeb http://portal:2/micro"}));
}

TEST_F(SessionCoreTest, PlayerNamedTitlesTheLauncherAndTheZone) {
    // The name goes after a colon in both titles: zone "7" and name "abc" give "title 7:abc".
    EXPECT_EQ(Ask(ClientCommand{commands::PlayerNamed{"7", "abc"}}),
              (Actions{"launcher title " + profile_.launcherTitleFormat + ":abc", "title 7:abc"}));
    EXPECT_EQ(desk_.logLines,
              (std::vector<std::string>{"app title:" + profile_.launcherTitleFormat + ":abc"}));
    EXPECT_EQ(core_->State().applicationTitle, profile_.launcherTitleFormat + ":abc");
    // With an empty zone there is no game title to change, so the launcher's title is the only
    // effect.
    EXPECT_EQ(Ask(ClientCommand{commands::PlayerNamed{"", "d"}}),
              (Actions{"launcher title " + profile_.launcherTitleFormat + ":d"}));
}

TEST_F(SessionCoreTest, AirClientStartsTheUpdaterOnceAndEndsAfterTheRequest) {
    const std::string air = "http://portal:2/x/fennic_airgameboot.php?pid=p&qid=q&thisdomain=d";
    // Refused addresses must not use up the single start: after these two, the right page still
    // starts the updater.
    EXPECT_TRUE(Ask(requests::EnterAirClient{"http://portal:2/x/other.php?pid=p"}).empty());
    EXPECT_TRUE(Ask(requests::EnterAirClient{""}).empty());
    // The updater starts before the launcher is told to end, and "end after" lets the current
    // request finish first.
    EXPECT_EQ(Ask(requests::EnterAirClient{air}), (Actions{"client updater " + air, "end after"}));
    // The log line takes the values of pid, qid and thisdomain from the address and joins them
    // with colons, here p:q:d.
    EXPECT_EQ(desk_.logLines, (std::vector<std::string>{"进入air版本客户端(" + air + "):p:q:d"}));
    EXPECT_TRUE(Ask(requests::EnterAirClient{air}).empty()) << "once per run";
}

// The rest of the requests, each one effect with no state of its own.
TEST_F(SessionCoreTest, PlainRequestsAreOneEffectEach) {
    EXPECT_EQ(Ask(requests::Quit{}), Actions{"end"});
    EXPECT_EQ(Ask(requests::Terminate{}), Actions{"end"});
    EXPECT_EQ(Ask(requests::FirstShown{}), Actions{"start updates"});
    EXPECT_EQ(Ask(requests::PortalShown{}), Actions{"portal on screen"});
    EXPECT_EQ(Ask(requests::FlashCheckWanted{}), Actions{"flash check"});
    EXPECT_EQ(Ask(requests::WindowsPlaced{}), Actions{"keep above"});
    EXPECT_EQ(Ask(SharedRequest{requests::ClearCache{}}), Actions{"cleaner"});
    EXPECT_EQ(Ask(SharedRequest{requests::OpenHosts{}}), Actions{"hosts"});
    EXPECT_EQ(Ask(SharedRequest{requests::Exit{}}), Actions{"ask to quit"});
    // Plain minimising does not silence the pages, unlike the boss key's minimising.
    EXPECT_EQ(Ask(SharedRequest{requests::MinimiseAll{}}), Actions{"minimise"});
    EXPECT_EQ(Ask(ClientCommand{commands::RestartHelper{}}), Actions{"restart helper"});
    EXPECT_TRUE(Ask(ClientCommand{commands::Screen{}}).empty());
    // A kept boot enters the zone with its title and lookup, but opens no game and leaves
    // gameRunning false, unlike a hand-off.
    EXPECT_EQ(Ask(requests::GameBootKept{"3", true}), (Actions{"title 3", "lookup 3"}));
    EXPECT_EQ(core_->State().currentZone, "3");
    EXPECT_FALSE(core_->State().gameRunning);
}

} // namespace
} // namespace quorvane
