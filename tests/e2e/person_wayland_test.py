#!/usr/bin/env python3
"""A person on a Wayland desktop (weston: no tray, no global keys): the login window composes with
its skin wherever the compositor puts it, and the launcher prints nothing on standard output.
On weston's headless backend that is all a test can see (it has no input devices); nested in a
private Xvfb, weston gets real pointer and key events, and the person logs in, presses F9 with no
tray to hide to, and starts the launcher a second time to get it back.

Usage: person_wayland_test.py xwayland|wayland [headless|nested]
"""
import sys
import time

from PIL import ImageChops

from desk import (ACCOUNT_FIELD, BROWSER_ORIGIN, ENTER_BUTTON, PASSWORD_FIELD, game_drawn, handoffs, run_test,
                  skin_picture, skin_points, wait_for)
from wayland_desk import CLOSE_AT, MINIMISE_AT, WaylandDesk, face_matches, find_skin, portal_painted


def portal_shown(d):
    log = d.log()
    return "web window size:" in log and "timer check stop" in log


def changed_share(shot, baseline, step=16):
    """Share of the screen (below weston's panel) that differs from the empty desktop."""
    w, h = shot.size
    differ = total = 0
    for y in range(40, h, step):
        for x in range(0, w, step):
            total += 1
            if any(abs(a - b) > 30 for a, b in zip(shot.getpixel((x, y)), baseline.getpixel((x, y)))):
                differ += 1
    return differ / max(1, total)


def rest_pointer(d):
    """The pointer where it rests on the empty desktop's picture, so that a later picture differs
    from it only by windows."""
    d.xdo("mousemove", "--sync", "960", "540")


def settled_desktop(d):
    """The empty desktop once weston's fade-in has ended: two pictures in a row alike below the
    panel (its clock ticks). A picture taken during the fade makes every later one differ."""
    last = {}

    def settled():
        shot = d.screenshot("0-desktop")
        previous, last["shot"] = last.get("shot"), shot
        return previous is not None and changed_box(shot, previous) is None

    wait_for(settled, 20, 0.5)
    return last["shot"]


def composed_skin(d, check, shot_name, points):
    """Waits for a screenshot with the whole skin and the painted portal on it; checks the login
    view inside the frame and the frame's buttons. Returns the skin's origin on the screen."""
    found = {}

    def look():
        shot = d.screenshot(shot_name)
        origin, score = find_skin(shot, points)
        found.update(shot=shot, origin=origin, score=score)
        return score > 0.9 and portal_painted(shot, origin)

    wait_for(look, 45, 1.0)
    shot, origin = found["shot"], found["origin"]
    check(found["score"] > 0.9, f"the whole skin shows around the portal (at {origin}, {found['score']:.2f})")
    if not origin:
        return None
    check(portal_painted(shot, origin), "the portal is drawn inside the skin's frame")
    check(face_matches(shot, origin, CLOSE_AT, "closeup") > 0.9, "the frame's close button shows uncovered")
    check(face_matches(shot, origin, MINIMISE_AT, "miniup") > 0.9, "the frame's minimise button shows uncovered")
    return origin


def log_in(d, origin, account, password):
    def at(point):
        return origin[0] + BROWSER_ORIGIN[0] + point[0], origin[1] + BROWSER_ORIGIN[1] + point[1]
    d.click(*at(ACCOUNT_FIELD))
    d.clear_field()
    d.type(account)
    d.click(*at(PASSWORD_FIELD))
    d.clear_field()
    d.type(password)
    d.click(*at(ENTER_BUTTON))


def roads(d, check, origin, points, baseline):
    log_in(d, origin, "wayuser", "secret")
    entered = wait_for(lambda: any("uid=wayuser" in l for l in handoffs(d)), 30)
    check(bool(entered), "the typed account reaches the portal and the game is handed off")
    if not entered:
        d.screenshot("2b-not-entered")
        return
    game = wait_for(lambda: (lambda s: s if find_skin(s, points)[1] < 0.5 and changed_share(s, baseline) > 0.15
                             else None)(d.screenshot("2-game")), 30, 1.0)
    check(bool(game), "the game window takes the login window's place")
    time.sleep(1)  # the game page takes the keyboard focus

    # No tray: F9 minimises to the task bar; the launcher goes on and a second start brings it back.
    d.key("F9")
    minimised = wait_for(lambda: "no way back from hiding (no tray, no system-wide key): the launcher minimises" in d.log(), 10)
    check(bool(minimised), "F9 without a tray minimises the launcher instead of hiding it")
    if d.xwayland:
        # weston's X window manager has no minimised state for X windows: the window stays.
        d.screenshot("3-minimised")
        check(d.launcher_running(), "the launcher runs on")
    else:
        gone = wait_for(lambda: changed_share(d.screenshot("3-minimised"), baseline) < 0.05, 10, 1.0)
        check(bool(gone) and d.launcher_running(), "the game window left the screen; the launcher runs on")
    second = d.start_launcher()
    ended = wait_for(lambda: second.poll() is not None, 30)
    if ended is None:
        second.kill()
    second.wait()
    check(ended is not None and second.returncode == 0, f"a second start ends at once ({second.returncode})")
    check("second start: the launcher came back" in d.log(), "the first launcher comes back for the second start")
    back = wait_for(lambda: changed_share(d.screenshot("4-back"), baseline) > 0.15, 15, 1.0)
    check(bool(back), "the game window is on the screen again")
    if back:
        return_to_portal(d, check, points, baseline)


def return_to_portal(d, check, points, baseline):
    """The game page's way back (the right-most button of its tool row) brings the login window
    back with its skin and the painted portal, and the game leaves the screen."""
    found = {}
    rest_pointer(d)

    def game_shown():
        shot = d.screenshot("5-game")
        found["geom"] = changed_box(shot, baseline)
        return found["geom"] and not game_drawn(shot, found["geom"])

    shown = wait_for(game_shown, 20, 1.0)
    check(bool(shown), f"the game window shows the game page at {found.get('geom')}")
    if not shown:
        return
    gx, gy, gw, gh = found["geom"]
    stops = d.log().count("game stop jumpurl:")
    d.click(gx + gw - 52, gy + gh - 20)
    left = wait_for(lambda: d.log().count("game stop jumpurl:") > stops, 20)
    check(bool(left), "the page's way back ends the game and returns to the portal")
    if not left:
        d.screenshot("6b-still-in-game")
        return
    origin = composed_skin(d, check, "6-back-to-portal", points)
    if origin:
        check(bool(game_drawn(d.screenshot("6-back-to-portal"), found["geom"])), "the game page has left the screen")


def changed_box(shot, baseline):
    """The box (left, top, width, height) around everything below weston's panel (32 rows) that
    differs from the empty desktop, or None. The shadow weston's X window manager casts around
    X windows darkens the desktop less than `darker` and stays out of the box."""
    top, darker = 32, 60
    diff = ImageChops.difference(shot.crop((0, top, *shot.size)), baseline.crop((0, top, *baseline.size)))
    box = diff.convert("L").point(lambda v: 255 if v > darker else 0).getbbox()
    return (box[0], box[1] + top, box[2] - box[0], box[3] - box[1]) if box else None


def main(check, args):
    mode, backend = args[0], (args[1] if len(args) > 1 else "headless")
    xwayland = mode == "xwayland"
    points = skin_points(skin_picture())
    with WaylandDesk("wayland", xwayland, check, backend=backend) as d:
        if backend == "nested":
            rest_pointer(d)
        baseline = settled_desktop(d)
        d.start_first_launcher()
        check(bool(wait_for(lambda: portal_shown(d), 90)), "the portal is shown")
        log = d.log()
        expected = "display: Wayland session with Xwayland" if xwayland else \
            "display: Wayland session without Xwayland"
        check(expected in log, "the launcher logs its display choice: " + expected)
        check("tray: none on this desktop" in log, "the launcher notes that there is no tray")
        check("F9 works only while a launcher window has the focus" in log or "F9 is grabbed through Xwayland" in log,
              "the launcher says where F9 works")
        if not xwayland:
            check("F9 works only while a launcher window has the focus" in log,
                  "without a key grab the launcher says where F9 works")
        origin = composed_skin(d, check, "1-login", points)
        if origin and backend == "nested":
            roads(d, check, origin, points, baseline)
        check(d.standard_output() == "", "nothing on standard output: " + d.standard_output()[:200])


if __name__ == "__main__":
    sys.exit(run_test(lambda check, _: main(check, sys.argv[1:])))
