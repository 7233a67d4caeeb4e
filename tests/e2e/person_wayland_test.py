#!/usr/bin/env python3
"""A person on a Wayland desktop (weston, no tray, no global keys): the login window composes
with its skin wherever the compositor puts it, the launcher prints nothing on standard output,
and (with Xwayland, where keys and clicks have a way in) the login, F9 without a tray, a second
start and the return to the portal.

Usage: person_wayland_test.py xwayland|wayland
"""
import os
import sys
import time

from desk import (LAUNCHER_TITLE, game_window, handoffs, log_in, login_window, run_test, skin_picture,
                  skin_points, wait_for)
from wayland_desk import (CLOSE_AT, MINIMISE_AT, WaylandDesk, browser_differs_from_skin, face_matches,
                          find_skin)


def portal_shown(d):
    log = d.log()
    return "web window size:" in log and "timer check stop" in log


def composed_skin(d, check, shot_name, points):
    """Waits for a screenshot with the whole skin on it and checks the login view inside it."""
    found = {}

    def look():
        shot = d.screenshot(shot_name)
        origin, score = find_skin(shot, points)
        found.update(shot=shot, origin=origin, score=score)
        return score > 0.9 and browser_differs_from_skin(shot, origin) > 0.8

    wait_for(look, 30, 1.0)
    shot, origin = found["shot"], found["origin"]
    check(found["score"] > 0.9, f"the whole skin shows around the portal (at {origin}, {found['score']:.2f})")
    if not origin:
        return None
    check(browser_differs_from_skin(shot, origin) > 0.8, "the portal is drawn inside the skin's frame")
    check(face_matches(shot, origin, CLOSE_AT, "closeup") > 0.9, "the frame's close button shows uncovered")
    check(face_matches(shot, origin, MINIMISE_AT, "miniup") > 0.9, "the frame's minimise button shows uncovered")
    return origin


def iconic(d, wid):
    return "Iconic" in d.xprop(wid, "WM_STATE")


def main(check, mode):
    xwayland = mode == "xwayland"
    points = skin_points(skin_picture())
    with WaylandDesk("wayland", xwayland, check) as d:
        d.start_first_launcher()
        check(bool(wait_for(lambda: portal_shown(d), 90)), "the portal is shown")
        log = d.log()
        expected = "display: Wayland session with Xwayland" if xwayland else \
            "display: Wayland session without Xwayland"
        check(expected in log, "the launcher logs its display choice: " + expected)
        check("tray: none on this desktop" in log, "the launcher notes that there is no tray")
        if not composed_skin(d, check, "1-login", points):
            return
        if not xwayland:
            check("F9 works only while a launcher window has the focus" in log,
                  "without a key grab the launcher says where F9 works")
            check(d.standard_output() == "", "nothing on standard output: " + d.standard_output()[:200])
            return

        login = wait_for(lambda: login_window(d), 20)
        check(bool(login), "a window carries the launcher title " + LAUNCHER_TITLE)
        if not login:
            return
        typed = log_in(d, login, "wayuser", "secret")
        entered = wait_for(lambda: any("uid=wayuser" in l for l in handoffs(d)), 30)
        check(bool(entered), f"the typed account reaches the portal (keys in the window: {typed})")
        game = wait_for(lambda: game_window(d), 30) if entered else None
        check(bool(game), "the game window appears")
        if not game:
            d.screenshot("2b-no-game")
            return
        wait_for(lambda: d.viewable(game), 10)
        d.screenshot("2-game")

        # No tray: F9 minimises to the task bar and comes back; never no window at all.
        d.key("F9")
        gone = wait_for(lambda: iconic(d, game), 10)
        check(bool(gone), "F9 without a tray minimises the game window: " + d.xprop(game, "WM_STATE"))
        check(d.launcher_running() and bool(d.name_of(game)),
              "the minimised game window is still there to come back to")
        d.screenshot("3-minimised")
        # A second start brings the first back and ends.
        second = d.start_launcher()
        ended = wait_for(lambda: second.poll() is not None, 30)
        if not ended:
            second.kill()
        second.wait()
        check(ended is not None and second.returncode == 0, f"a second start ends ({second.returncode})")
        check(bool(wait_for(lambda: d.viewable(game) and not iconic(d, game), 10)),
              "the second start brings the minimised game window back")
        check("second start: the launcher came back" in d.log(), "the first launcher logs the second start")
        d.key("F9")
        check(bool(wait_for(lambda: iconic(d, game), 10)), "F9 minimises again")
        d.key("F9")
        check(bool(wait_for(lambda: d.viewable(game) and not iconic(d, game), 10)), "F9 brings it back")
        d.screenshot("4-back-after-f9")

        # Back to the portal: the right-most button of the page's tool row.
        gx, gy, gw, gh = d.geometry(game)
        d.click(gx + gw - 52, gy + gh - 20)
        back = wait_for(lambda: d.viewable(login) and not d.viewable(game), 30)
        check(bool(back), "返回官网 brings the login window back")
        time.sleep(1)
        composed_skin(d, check, "5-back-to-portal", points)
        check(d.standard_output() == "", "nothing on standard output: " + d.standard_output()[:200])


if __name__ == "__main__":
    sys.exit(run_test(main))
