/*
 * Runs the launcher's commands against recorders that stand in for the windows, the dialogs and
 * the shell. FakeWindows turns a command's calls into changed flags and entries in one list, so a
 * test can check the order of the calls and that nothing else was called. ShowHideState is handed
 * from one ShowHide or BringBack call to the next and remembers what the last press did, while
 * GameSession says whether a game runs and at which address. The dialog and shell recorders are
 * installed through a global setter and taken out again before their results are checked.
 */
#include "app/launcher_commands.h"
#include "base/diag_log.h"
#include "platform/dialogs.h"
#include "platform/shell_open.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvane {
namespace {

// Windows as flags; every action is recorded in order.
class FakeWindows : public LauncherCommandHost {
public:
    // The start state is the login page: login window on screen, game window created but hidden,
    // both browsers present. Tests change only the flags that differ from it.
    bool loginShowing = true, loginBrowser = true, gameExists = true, gameShowing = false, gameBrowser = true;
    // tray is the answer to HiddenLauncherCanComeBack. When it is false, ShowHide minimises
    // instead of hiding.
    bool tray = true, minimised = false;
    std::vector<std::string> actions;

    bool LoginWindowShowing() const override { return loginShowing; }
    bool LoginBrowserExists() const override { return loginBrowser; }
    bool GameWindowExists() const override { return gameExists; }
    bool GameWindowShowing() const override { return gameShowing; }
    bool GameBrowserExists() const override { return gameBrowser; }
    // One call stands for the login window and its background together. The flag is read back
    // through LoginWindowShowing, so a later command sees what an earlier one did.
    void SetLoginWindowsVisible(bool v) override {
        loginShowing = v;
        actions.push_back(v ? "login+bg show" : "login+bg hide");
    }
    void SetGameWindowVisible(bool v) override {
        gameShowing = v;
        actions.push_back(v ? "game show" : "game hide");
    }
    // Clears only the minimised flag. Windows that were hidden stay hidden until a SetVisible
    // call, which is why a full return needs both.
    void RestoreApplication() override {
        minimised = false;
        actions.push_back("restore");
    }
    void MinimiseApplication() override {
        minimised = true;
        actions.push_back("minimise");
    }
    // Tests also write this flag directly, to play a change made outside the launcher's own
    // commands.
    bool ApplicationMinimised() const override { return minimised; }
    bool HiddenLauncherCanComeBack() const override { return tray; }
    // What a person sees: some launcher window on screen or in the task bar.
    bool SomeWindowReachable() const { return loginShowing || gameShowing; }
    void PlaceLoginWindows() override { actions.push_back("place"); }
    void LoginWeb(const std::string& url) override { actions.push_back("LoginWeb " + url); }
    void NavigateGame(const std::string& url) override { actions.push_back("NavigateGame " + url); }
    void Terminate() override { actions.push_back("terminate"); }
};

using Actions = std::vector<std::string>;

// Two presses with no game running. The game window is told to hide both times although it never
// showed, so the call is made without looking at its state first.
TEST(ShowHide, LoginPageSequence) {
    FakeWindows w;
    ShowHideState s;
    GameSession r;
    ShowHide(w, s, r);
    EXPECT_EQ(w.actions, (Actions{"login+bg hide", "game hide"}));
    w.actions.clear();
    ShowHide(w, s, r);
    // The login window is shown before the application is restored, and it is placed last, when it
    // is on screen again.
    EXPECT_EQ(w.actions, (Actions{"login+bg show", "game hide", "restore", "place"}));
}

// Four presses with a game running for the first three. Each press that shows windows picks them
// by GameRunning at that moment, not by what was visible before the hide.
TEST(ShowHide, WhileTheGameRunsOnlyTheGameWindowComesBack) {
    FakeWindows w;
    w.loginShowing = false;
    w.gameShowing = true;
    ShowHideState s;
    GameSession r;
    r.GameRunning = true;
    ShowHide(w, s, r);
    EXPECT_FALSE(w.gameShowing);
    EXPECT_FALSE(w.loginShowing);
    ShowHide(w, s, r);
    EXPECT_TRUE(w.gameShowing);
    EXPECT_FALSE(w.loginShowing);

    // the game ended while hidden: the next toggle hides (windows stay hidden), the one after
    // shows the login window
    ShowHide(w, s, r);
    // The third press hid the game window while the game still ran. The flag changes only now, so
    // the fourth press shows the login window and keeps the game window hidden.
    r.GameRunning = false;
    w.actions.clear();
    ShowHide(w, s, r);
    EXPECT_EQ(w.actions, (Actions{"login+bg show", "game hide", "restore", "place"}));
}

// With no game window the list holds the login entry alone: the game window must not be touched
// when GameWindowExists is false.
TEST(ShowHide, WithoutAGameWindow) {
    FakeWindows w;
    w.gameExists = false;
    ShowHideState s;
    GameSession r;
    ShowHide(w, s, r);
    EXPECT_EQ(w.actions, (Actions{"login+bg hide"}));
}

// With no tray and no system-wide key, hidden windows could never come back: every boss-key
// press, in any state of the game, leaves a window on screen or in the task bar.
TEST(ShowHide, WithoutATrayNeverLeavesNoWindow) {
    for (bool gameRunning : {false, true}) {
        SCOPED_TRACE(gameRunning ? "game running" : "login page");
        FakeWindows w;
        w.tray = false;
        // Exactly one window shows in each round: the login window without a game, the game window
        // with one.
        w.loginShowing = !gameRunning;
        w.gameShowing = gameRunning;
        ShowHideState s;
        GameSession r;
        r.GameRunning = gameRunning;
        ShowHide(w, s, r);
        // Minimising is the sole action. No window is hidden, so the visible flags keep their
        // values and a task bar entry remains.
        EXPECT_EQ(w.actions, (Actions{"minimise"}));
        EXPECT_TRUE(w.SomeWindowReachable());
        w.actions.clear();
        ShowHide(w, s, r);
        EXPECT_FALSE(w.minimised);
        EXPECT_TRUE(w.SomeWindowReachable());
        EXPECT_TRUE(s.shown);
        // restored from the task bar by hand: the next press minimises again
        ShowHide(w, s, r);
        EXPECT_TRUE(w.minimised);
        // Clears the flag behind ShowHide's back, so its state still dates from the last press.
        // The next press has to go by the real window state and minimise again, not restore what
        // is already on screen.
        w.minimised = false;
        w.actions.clear();
        ShowHide(w, s, r);
        EXPECT_EQ(w.actions, (Actions{"minimise"}));
    }
}

// The way back went away while the windows were hidden (a tray that ended): the next press
// shows them.
TEST(ShowHide, HiddenWhenTheTrayWentAwayComesBack) {
    FakeWindows w;
    ShowHideState s;
    GameSession r;
    ShowHide(w, s, r);
    EXPECT_FALSE(w.loginShowing);
    // The windows are already hidden here, so the missing way back must not lead to the minimise
    // branch: that would leave them hidden for good.
    w.tray = false;
    ShowHide(w, s, r);
    EXPECT_TRUE(w.loginShowing);
    EXPECT_TRUE(s.shown);
}

// A way back came while the key had minimised the windows (a global shortcut bound late): the
// next press brings them back rather than hiding them out of the task bar.
TEST(ShowHide, MinimisedWhenAWayBackCameComesBack) {
    FakeWindows w;
    w.tray = false;
    ShowHideState s;
    GameSession r;
    ShowHide(w, s, r);
    EXPECT_TRUE(w.minimised);
    w.tray = true;
    w.actions.clear();
    ShowHide(w, s, r);
    // The same four actions as a return from hiding, although the windows were only minimised.
    // Hiding resumes with the press after that, now that tray is true.
    EXPECT_EQ(w.actions, (Actions{"login+bg show", "game hide", "restore", "place"}));
    EXPECT_TRUE(s.shown);
    w.actions.clear();
    ShowHide(w, s, r);
    EXPECT_EQ(w.actions, (Actions{"login+bg hide", "game hide"}));
}

// BringBack returns true when it had something to bring back and false when the launcher was
// already in sight. The four blocks cover hidden, minimised, shown, and minimised without the
// platform reporting it.
TEST(BringBack, ShowsHiddenRestoresMinimisedLeavesShownAlone) {
    GameSession r;
    {
        FakeWindows w;
        ShowHideState s;
        ShowHide(w, s, r);
        EXPECT_TRUE(BringBack(w, s, r));
        EXPECT_TRUE(w.loginShowing);
        EXPECT_TRUE(s.shown);
    }
    {
        FakeWindows w;
        w.minimised = true;
        ShowHideState s;
        EXPECT_TRUE(BringBack(w, s, r));
        // The windows were minimised but never hidden, so no show call appears, only the restore
        // and the placing.
        EXPECT_EQ(w.actions, (Actions{"restore", "place"}));
    }
    {
        FakeWindows w;
        ShowHideState s;
        EXPECT_FALSE(BringBack(w, s, r));
        EXPECT_TRUE(w.actions.empty());
    }
    {
        // Minimised by the boss key where the platform never says so (a Wayland client).
        FakeWindows w;
        w.tray = false;
        ShowHideState s;
        ShowHide(w, s, r);
        // ApplicationMinimised now answers false, so the ShowHideState left by the key press is
        // the only trace of the minimising. The first BringBack must act on it and also reset it,
        // or the second would return true again.
        w.minimised = false;
        w.actions.clear();
        EXPECT_TRUE(BringBack(w, s, r));
        EXPECT_EQ(w.actions, (Actions{"restore", "place"}));
        EXPECT_FALSE(BringBack(w, s, r)) << "once back, a further start finds it in sight";
    }
}

// Points the start-up profile's log at a file in this test's own temporary folder, so the lines
// written by Reload can be read back. SetUp does it anew for each test because each has another
// folder.
class LoggedCommands : public testing::Test {
protected:
    test::TempDir dir;
    std::string log = dir.file("log.txt");
    void SetUp() override { StartUpProfile().UpdateLogPath = log; }
};

// Reload picks its target by state: the login page's portal address while no game runs, the
// session's GameUrl while one does.
TEST_F(LoggedCommands, ReloadInBothStates) {
    BuildProfile p = MakeProfile("c:1", "portal:2");
    GameSession r;
    FakeWindows w;
    Reload(w, r, p);
    EXPECT_EQ(w.actions, (Actions{"LoginWeb http://portal:2/micro"}));

    w = FakeWindows{};
    w.loginShowing = false;
    w.gameShowing = true;
    r.GameRunning = true;
    r.GameUrl = "http://g/fennic_gameboot.php?zoneid=5";
    Reload(w, r, p);
    EXPECT_EQ(w.actions, (Actions{"NavigateGame http://g/fennic_gameboot.php?zoneid=5"}));

    // Both reloads wrote to the same file, so finding both lines also shows that the second did
    // not overwrite the first.
    std::string text = test::ReadFile(log);
    EXPECT_NE(text.find("F5 reload login_url!!!"), std::string::npos);
    EXPECT_NE(text.find("F5 reload game_url!!!"), std::string::npos);
}

TEST_F(LoggedCommands, ReloadDoesNothingWhenNothingFits) {
    BuildProfile p = MakeProfile("c:1", "portal:2");
    GameSession r;
    r.GameRunning = true; // no game address yet, login window shown
    FakeWindows w;
    w.gameShowing = true;
    Reload(w, r, p);
    EXPECT_TRUE(w.actions.empty());
    r.GameRunning = false; // game window showing while no game runs: the login window still reloads
    // Without a login browser there is nothing to load the address into, so a visible login window
    // alone does not cause a LoginWeb call.
    w.loginBrowser = false;
    Reload(w, r, p);
    EXPECT_TRUE(w.actions.empty());
}

// Gives one fixed answer to every question and keeps what was asked, so the wording, buttons and
// icon can be checked afterwards.
class Answer : public Dialogs {
public:
    explicit Answer(DialogResult a) : answer(a) {}
    DialogResult answer;
    std::string text, caption;
    DialogButtons buttons{};
    DialogIcon icon{};
    bool cancelIsDefault = false;
    DialogResult askStyled(const std::string& t, const std::string& c, DialogButtons b, DialogIcon i,
                           const DialogStyle& style) override {
        // Set only on this path, before the rest is passed on to ask. A question put through plain
        // ask would leave it false.
        cancelIsDefault = style.negativeIsDefault;
        return ask(t, c, b, i);
    }
    DialogResult ask(const std::string& t, const std::string& c, DialogButtons b, DialogIcon i) override {
        text = t;
        caption = c;
        buttons = b;
        icon = i;
        return answer;
    }
};

TEST(ConfirmExitQuestion, OkTerminatesCancelKeepsEverything) {
    for (DialogResult a : {DialogResult::Ok, DialogResult::Cancel}) {
        Answer ans(a);
        setDialogs(&ans);
        FakeWindows w;
        ConfirmExit(w);
        // The global pointer refers to a local of this round, so it is cleared before ans goes out
        // of scope.
        setDialogs(nullptr);
        EXPECT_EQ(ans.text, "正在游戏中，是否确认退出游戏《星砂录》？");
        EXPECT_EQ(ans.caption, "提示");
        EXPECT_EQ(ans.buttons, DialogButtons::OkCancel);
        EXPECT_EQ(ans.icon, DialogIcon::Question);
        EXPECT_TRUE(ans.cancelIsDefault);
        EXPECT_EQ(w.actions, a == DialogResult::Ok ? Actions{"terminate"} : Actions{});
    }
}

// The prefix tells which of the two calls was used, so an address opened as a path, or the
// reverse, fails the comparison.
class Recorder : public ShellOpener {
public:
    std::vector<std::string> opened;
    bool OpenUrl(const std::string& url) override {
        opened.push_back("url:" + url);
        return true;
    }
    bool OpenPath(const std::string& path) override {
        opened.push_back("path:" + path);
        return true;
    }
};

TEST(Links, EachButtonOpensItsAddressAndHostsOpensTheFile) {
    BuildProfile p = MakeProfile("c:1", "portal:2");
    p.BbsUrl = "http://bbs";
    p.RechargeUrl = "http://pay";
    // Left empty on purpose: the button still reaches the opener, with an empty address, and so
    // does LinkButton::Other. OpenLink does not filter such addresses out.
    p.SupportUrl = "";
    p.MainSiteUrl = "http://main";
    Recorder rec;
    setShellOpener(&rec);
    for (LinkButton b : {LinkButton::Bbs, LinkButton::Recharge, LinkButton::Support, LinkButton::MainSite,
                         LinkButton::Other})
        OpenLink(b, p);
    OpenHosts();
    setShellOpener(nullptr);
    EXPECT_EQ(rec.opened, (std::vector<std::string>{"url:http://bbs", "url:http://pay",
                                                    "url:", "url:http://main", "url:", "path:/etc/hosts"}));
}

} // namespace
} // namespace quorvane
