#!/usr/bin/env python3
"""A person logs in with the launcher: clicks into the portal's account field, types an account
and a password, clicks "登录游戏", plays with the game window (F9 twice, a client-command
button, full screen), returns to the portal, sees the skin around it and types into the portal
again; at the end the quit question is answered with the keyboard (Cancel) and the mouse (OK).

Usage: person_login_test.py openbox|none  (the window manager the desk runs under)
"""
import sys

from desk import (LAUNCHER_TITLE, Desk, background_window, drag_tolerance, game_drawn, game_window, handoffs,
                  inside_screen, log_in, login_window, near, painted_buttons, run_test, skin_matches, skin_picture,
                  skin_points, wait_for)


def check_window_conventions(check, desk, wid, what):
    check('"quorvane"' in desk.wm_class(wid), f"{what} carries the WM class quorvane: {desk.wm_class(wid)}")
    check(desk.has_icon(wid), f"{what} carries the launcher's icon")


def main(check, wm):
    with Desk("login", wm, check) as desk:
        desk.start_launcher()
        shown = wait_for(lambda: "web window size:" in desk.log() and "timer check stop" in desk.log(), 60)
        check(bool(shown), "the portal is shown")
        login = wait_for(lambda: login_window(desk), 20)
        check(bool(login), "a login window carries the launcher title " + LAUNCHER_TITLE)
        if not login:
            return
        bg = background_window(desk)
        check(bool(bg), "the background window is shown")
        check_window_conventions(check, desk, login, "the login window")
        if wm == "openbox":
            clients = desk.client_list()
            listed = [w for w in clients if "_NET_WM_STATE_SKIP_TASKBAR" not in desk.net_wm_state(w)]
            names = [desk.name_of(w) for w in listed]
            check(names == [desk.name_of(login)], f"the task bar lists the launcher once, by its title: {names}")
        shot = desk.screenshot("1-login")
        geom = desk.geometry(login)
        picture = skin_picture()
        points = skin_points(picture)
        check(skin_matches(shot, geom[:2], points) > 0.9, "the skin is visible around the portal")

        # The skin beside the portal drags the launcher; the login window keeps the focus.
        check(wait_for(lambda: desk.focus() == login, 10) is not None, "the login window has the focus when it appears")
        gx, gy, _, _ = desk.geometry(login)
        desk.drag(gx + 60, gy + 420, 40, 30, wid=login)
        tolerance = drag_tolerance(40, 30)
        moved = wait_for(lambda: near(desk.geometry(login)[:2], (gx + 40, gy + 30), tolerance) and
                         desk.geometry(bg)[:2] == desk.geometry(login)[:2], 10)
        check(bool(moved), f"dragging the skin moves background and login window: {desk.geometry(bg)} {desk.geometry(login)}")
        check(desk.focus() == login, "the login window keeps the focus after a click on the background (focus: %s)"
              % desk.focused_name())

        # The first login: typed keys travel the road a person's do.
        typed = log_in(desk, login, "deskuser", "secret")
        check(typed, "the login window holds the input focus while the person types (focus: %s)" % desk.focused_name())
        entered = wait_for(lambda: any("uid=deskuser" in l for l in handoffs(desk)), 30)
        check(bool(entered), "the typed account reaches the portal and the game is handed off")
        if not entered:
            desk.screenshot("1b-login-not-entered")
            return
        game = wait_for(lambda: game_window(desk), 30)
        check(bool(game), "the game window appears, titled with the zone")
        if not game:
            return
        titled = wait_for(lambda: ":deskuser" in desk.name_of(game) and desk.name_of(game), 20)
        check(bool(titled) and "苇舟-星砂录-3区" in (titled or ""),
              f"the game window's title holds the zone and the player: {desk.name_of(game)}")
        check(wait_for(lambda: desk.focus() == game, 10) is not None, "the game window takes the input focus")
        check(not desk.viewable(login) and not desk.viewable(bg), "login and background windows are hidden")
        check_window_conventions(check, desk, game, "the game window")
        hidden_login_title = desk.name_of(login)
        check(hidden_login_title == LAUNCHER_TITLE + ":deskuser",
              f"the launcher's title carries the player name: {hidden_login_title}")
        wait_for(lambda: desk.geometry(game)[2:] == (1024, 768), 15)
        geom = desk.geometry(game)
        drawn = wait_for(lambda: not game_drawn(desk.screenshot("2-game"), geom), 15, 0.5)
        check(bool(drawn), "the game window shows the game page: %s" % game_drawn(desk.screenshot("2-game"), geom))

        # F9 hides the game window and brings it back with the focus in it.
        desk.key("F9")
        check(wait_for(lambda: not desk.viewable(game), 10) is not None, "F9 hides the game window")
        desk.key("F9")
        check(wait_for(lambda: desk.viewable(game), 10) is not None, "F9 again shows the game window")
        check(wait_for(lambda: desk.focus() == game, 10) is not None, "the game window has the focus again after F9")

        if wm == "openbox":
            # The window manager's own conventions move and resize the borderless window.
            gx, gy, gw, gh = desk.geometry(game)
            desk.wm_drag(gx + gw // 2, gy + gh // 2, 80, 60, button=1, wid=game)
            moved = wait_for(lambda: near(desk.geometry(game)[:2], (gx + 80, gy + 60), drag_tolerance(80, 60)), 10)
            check(bool(moved), f"Alt+drag moves the game window: {desk.geometry(game)}")
            gx, gy, gw, gh = desk.geometry(game)
            desk.wm_drag(gx + gw - 100, gy + gh - 100, -60, -40, button=3, wid=game)
            resized = wait_for(lambda: near(desk.geometry(game)[2:], (gw - 60, gh - 40), drag_tolerance(60, 40)), 10)
            check(bool(resized), f"Alt+right-drag resizes the game window: {desk.geometry(game)}")

        # A client-command button of the page: full screen.
        gx, gy, gw, gh = desk.geometry(game)
        desk.click(gx + 277, gy + gh - 20)  # "全屏", third button of the page's tool row
        full = wait_for(lambda: desk.geometry(game)[2:] == (1920, 1080), 15)
        check(bool(full), f"the page's full-screen button fills the screen: {desk.geometry(game)}")
        if wm == "openbox":
            state = wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in desk.net_wm_state(game), 10)
            check(bool(state), "full screen is the standard full-screen state: " + desk.net_wm_state(game))
        full_screen = (0, 0, 1920, 1080)
        drawn = wait_for(lambda: not game_drawn(desk.screenshot("3-game-full"), full_screen), 15, 0.5)
        check(bool(drawn), "the full-screen game window shows the game page: %s"
              % game_drawn(desk.screenshot("3-game-full"), full_screen))

        # Back to the portal: the right-most button of the tool row.
        gx, gy, gw, gh = desk.geometry(game)
        desk.click(gx + gw - 52, gy + gh - 20)
        back = wait_for(lambda: desk.viewable(login) and not desk.viewable(game), 30)
        check(bool(back), "返回官网 brings the login window back")
        wait_for(lambda: "timer check stop" in desk.log().split("game stop jumpurl:")[-1], 30)
        check(desk.viewable(bg), "the background window is visible under the login window")
        check(wait_for(lambda: desk.focus() == login, 10) is not None, "the login window has the focus after the return")
        geom = desk.geometry(login)
        shot = wait_for(lambda: (lambda s: s if skin_matches(s, geom[:2], points) > 0.9 else None)(
            desk.screenshot("4-back-to-portal")), 10, 0.5)
        check(bool(shot), "the skin is visible around the portal after the return")

        # Typing into the portal again.
        before = len(handoffs(desk))
        typed = log_in(desk, login, "again", "secret")
        check(typed, "the login window holds the input focus while the person types again")
        again = wait_for(lambda: len(handoffs(desk)) > before and "uid=again" in handoffs(desk)[-1], 30)
        check(bool(again), "the account typed after the return reaches the portal")
        game = wait_for(lambda: game_window(desk), 30)
        check(bool(game), "the game window appears again")
        if not game:
            desk.screenshot("5b-no-second-game")
            return
        wait_for(lambda: desk.focus() == game, 10)
        # The page sizes its window first.
        wait_for(lambda: desk.geometry(game)[2:] == (1024, 768), 15)
        # The quit question: Escape is Cancel, the mouse answers OK.
        gx, gy, gw, gh = desk.geometry(game)
        desk.click(gx + gw - 2 - 9, gy + 2 + 9)  # the title strip's close button
        box = wait_for(lambda: desk.windows_named("^提示$"), 15)
        check(bool(box), "the game window's close button asks the quit question")
        if not box:
            desk.screenshot("5b-no-quit-question")
            return
        box = box[0]
        bgeom = desk.geometry(box)
        check(inside_screen(bgeom), f"the quit question is whole on the screen: {bgeom}")
        check(wait_for(lambda: desk.focus() == box, 10) is not None, "the quit question has the focus")
        order = desk.stacking()
        check(box in order and game in order and order.index(box) > order.index(game),
              "the quit question is above the game window")
        _, buttons = painted_buttons(desk, bgeom, "5-quit-question")
        check(len(buttons) == 2, f"the quit question is drawn with its two buttons: {buttons}")
        desk.key("Escape")
        check(wait_for(lambda: not desk.windows_named("^提示$"), 10) is not None and desk.launcher_running(),
              "Escape answers Cancel and the launcher goes on")
        check(wait_for(lambda: desk.focus() == game, 10) is not None, "the focus goes back to the game window")
        gx, gy, gw, gh = desk.geometry(game)
        desk.click(gx + gw - 2 - 9, gy + 2 + 9)
        box = wait_for(lambda: desk.windows_named("^提示$"), 15)
        check(bool(box), "the close button asks again")
        if not box:
            desk.screenshot("6b-no-second-question")
            return
        bgeom = desk.geometry(box[0])
        _, buttons = painted_buttons(desk, bgeom, "6-quit-question-again")
        check(len(buttons) == 2, f"the quit question shows two buttons: {buttons}")
        if buttons:
            desk.click(*buttons[0])  # OK is the left one
        check(wait_for(lambda: not desk.launcher_running(), 20) is not None, "clicking OK ends the launcher")

if __name__ == "__main__":
    sys.exit(run_test(main))
