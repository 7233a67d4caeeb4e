/*
 * Carries out the launcher's shared commands by asking the host about its windows and then acting
 * through it, the dialogs or the shell opener. ShowHide and BringBack share the ShowHideState,
 * which must outlive single calls because each toggle depends on the last. GameRunning decides
 * whether the game window or the login windows are concerned.
 */
#include "app/launcher_commands.h"

#include "base/diag_log.h"
#include "base/message_texts.h"
#include "platform/dialogs.h"
#include "platform/shell_open.h"

namespace quorvane {

void ShowHide(LauncherCommandHost& host, ShowHideState& state, const GameSession& r) {
    if (!host.HiddenLauncherCanComeBack()) {
        if (state.shown && !host.ApplicationMinimised()) {
            Log("boss key with no way back from hiding (no tray, no system-wide key): the launcher minimises "
                "to the task bar");
            host.MinimiseApplication();
            // `shown` stays true while minimised; this flag tells the next toggle that the key did
            // it.
            state.minimisedByKey = true;
            return;
        }
        // Minimised, or hidden while a tray was still there: this toggle shows.
        state.shown = false;
    } else if (state.minimisedByKey && host.ApplicationMinimised()) {
        // Minimised while there was no way back, which has come since (the desktop portal's
        // shortcut, bound after start-up): this toggle brings the windows back, as it would have.
        state.shown = false;
    }
    // The branches above set `shown` to false when this toggle must show, so the flip gives true.
    // A second press after minimising therefore restores.
    bool previous = state.shown;
    state.shown = !previous;
    state.minimisedByKey = false;
    host.SetLoginWindowsVisible(state.shown && !r.GameRunning);
    if (host.GameWindowExists())
        host.SetGameWindowVisible(state.shown && r.GameRunning);
    if (!previous) {
        host.RestoreApplication();
        host.PlaceLoginWindows();
    }
}

bool BringBack(LauncherCommandHost& host, ShowHideState& state, const GameSession& r) {
    if (!state.shown) {
        // Called only while `shown` is false, so this toggle can only show.
        ShowHide(host, state, r);
        return true;
    }
    if (!host.ApplicationMinimised() && !state.minimisedByKey)
        return false;
    state.minimisedByKey = false;
    host.RestoreApplication();
    host.PlaceLoginWindows();
    return true;
}

void Reload(LauncherCommandHost& host, const GameSession& r, const BuildProfile& p) {
    // The two blocks ask for opposite GameRunning values, so F5 reloads either the game or the
    // portal.
    if (host.GameWindowExists() && host.GameWindowShowing() && host.GameBrowserExists() &&
        !r.GameUrl.empty() && r.GameRunning) {
        Log("F5 reload game_url!!!");
        host.NavigateGame(r.GameUrl);
    }
    if (host.LoginWindowShowing() && host.LoginBrowserExists() && !r.GameRunning) {
        Log("F5 reload login_url!!!");
        host.LoginWeb(p.PortalUrl);
    }
}

void ConfirmExit(LauncherCommandHost& host) {
    const MessageTexts& t = Texts();
    DialogStyle style;
    style.negativeIsDefault = true;
    // Any result other than Ok leaves the launcher running.
    if (dialogs().askStyled(t.MsgConfirmExit, t.MsgConfirmExitCaption, DialogButtons::OkCancel,
                            DialogIcon::Question, style) == DialogResult::Ok)
        host.Terminate();
}

void OpenHosts() {
    shellOpener().OpenPath(kHostsFilePath);
}

std::string LinkAddress(LinkButton b, const BuildProfile& p) {
    switch (b) {
    case LinkButton::Bbs:
        return p.BbsUrl;
    case LinkButton::Recharge:
        return p.RechargeUrl;
    case LinkButton::Support:
        return p.SupportUrl;
    case LinkButton::MainSite:
        return p.MainSiteUrl;
    case LinkButton::Other:
        break;
    }
    // Reached for Other and for a value outside the enum.
    return {};
}

void OpenLink(LinkButton b, const BuildProfile& p) {
    shellOpener().OpenUrl(LinkAddress(b, p));
}

} // namespace quorvane
