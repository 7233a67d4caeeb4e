#!/usr/bin/env python3
"""A person's launcher whose page renderers end (killed, as the kernel's out-of-memory killer
ends them): the portal comes back by itself; killed again at once it is not loaded in a loop,
and the launcher's own page brings it back at a click; under the game the launcher's page offers
"load the game again" and "back to the portal", and a click on each does what it says.

Usage: person_renderer_test.py openbox|none  (the window manager the desk runs under)
"""
import os
import signal
import sys

from desk import Desk, game_drawn, game_window, log_in, login_window, run_test, wait_for

# The launcher's page draws its buttons in the skin's gold.
BUTTON = (184, 152, 91)


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    return int(stat[stat.rindex(")") + 2:].split()[1])


def is_engine(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"QtWebEngineProcess" in f.read()
    except OSError:
        return False


def renderers(desk):
    """The launcher's renderer processes: the children of its engine's zygotes, which carry the
    zygote's command line."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or not is_engine(entry):
            continue
        zygote = parent_of(entry)
        if zygote and is_engine(zygote) and parent_of(zygote) == desk.quorvane.pid:
            found.append(int(entry))
    return found


def kill_renderers(desk):
    pids = renderers(desk)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return pids


def buttons_in(shot, geom):
    """Centres of the launcher page's buttons inside `geom`, left to right: solid runs of the
    button's gold at least 40 pixels long, grouped by where they start and end."""
    x, y, w, h = geom
    pixels = shot.load()
    near = lambda p: all(abs(p[i] - BUTTON[i]) <= 6 for i in range(3))
    groups = []
    for yy in range(max(0, y), y + h, 2):
        xx = max(0, x)
        while xx < x + w:
            if not near(pixels[xx, yy]):
                xx += 1
                continue
            start = xx
            while xx < x + w and near(pixels[xx, yy]):
                xx += 1
            if xx - start < 40:
                continue
            for g in groups:
                if abs(g["x0"] - start) <= 3 and abs(g["x1"] - xx) <= 3:
                    g["y1"] = yy
                    break
            else:
                groups.append({"x0": start, "x1": xx, "y0": yy, "y1": yy})
    return sorted(((g["x0"] + g["x1"]) // 2, (g["y0"] + g["y1"]) // 2) for g in groups if g["y1"] - g["y0"] >= 8)


def lines(desk, text):
    return desk.log().count(text)


def main(check, wm):
    with Desk("renderer", wm, check) as desk:
        desk.start_launcher()
        shown = wait_for(lambda: "timer check stop" in desk.log(), 60)
        check(bool(shown), "the portal is shown")
        login = wait_for(lambda: login_window(desk), 20)
        if not shown or not login:
            return
        # The Flash check's page has gone by then: what is left is the portal's renderer.
        wait_for(lambda: "Flash check answered" in desk.log(), 20)
        shown_before = lines(desk, "timer check stop")
        check(bool(kill_renderers(desk)), "the portal has a renderer of the launcher's to end")
        back = wait_for(lambda: "portal renderer ended (killed (signal 9)): the portal is loaded again" in desk.log()
                        and lines(desk, "timer check stop") > shown_before, 30)
        check(bool(back), "the portal is loaded again by itself")
        desk.screenshot("1-portal-back")

        # At once again: no reload in a loop, the launcher's page with its one button.
        kill_renderers(desk)
        stopped = wait_for(lambda: "portal renderer ended again" in desk.log(), 30)
        check(bool(stopped), "a portal ended again soon after is not loaded again")
        geom = desk.geometry(login)
        buttons = wait_for(lambda: buttons_in(desk.screenshot("2-portal-stopped"), geom), 10, 0.5)
        check(buttons is not None and len(buttons) == 1, f"the launcher's page shows one button: {buttons}")
        check(lines(desk, "portal renderer ended again") == 1, "said once")
        if not buttons:
            return
        desk.click(*buttons[0])
        again = wait_for(lambda: "portal loaded again at the player's word" in desk.log(), 15)
        check(bool(again), "its button loads the portal")
        wait_for(lambda: lines(desk, "timer check stop") > shown_before + 1, 30)

        # The person plays; the game's renderer ends under the game.
        log_in(desk, login, "deskuser", "secret")
        game = wait_for(lambda: game_window(desk), 30)
        check(bool(game), "the game window appears")
        if not game:
            return
        wait_for(lambda: desk.geometry(game)[2:] == (1024, 768), 15)
        geom = desk.geometry(game)
        wait_for(lambda: not game_drawn(desk.screenshot("3-game"), geom), 20, 0.5)
        kill_renderers(desk)
        stopped = wait_for(lambda: "game renderer ended (killed (signal 9)): the game waits for the player"
                           in desk.log(), 30)
        check(bool(stopped), "the game is not loaded again by itself")
        buttons = wait_for(lambda: len(buttons_in(desk.screenshot("4-game-stopped"), geom)) == 2 and
                           buttons_in(desk.screenshot("4-game-stopped"), geom), 10, 0.5)
        check(bool(buttons), "the launcher's page shows two buttons over the game")
        if not buttons:
            return
        desk.click(*buttons[0])
        loaded = wait_for(lambda: "game page loaded again at the player's word" in desk.log()
                          and not game_drawn(desk.screenshot("5-game-back"), geom), 30, 0.5)
        check(bool(loaded), "\"load the game again\" brings the game back: %s"
              % game_drawn(desk.screenshot("5-game-back"), geom))

        kill_renderers(desk)
        buttons = wait_for(lambda: len(buttons_in(desk.screenshot("6-game-stopped-again"), geom)) == 2 and
                           buttons_in(desk.screenshot("6-game-stopped-again"), geom), 30, 0.5)
        check(bool(buttons), "ended again, the launcher's page is back")
        if not buttons:
            return
        desk.click(*buttons[1])
        portal = wait_for(lambda: desk.viewable(login) and not desk.viewable(game), 15)
        check(bool(portal), "\"back to the portal\" shows the portal instead of the game")
        check("game stopped page: back to the portal" in desk.log(), "the way back is logged")
        desk.screenshot("7-portal")


if __name__ == "__main__":
    sys.exit(run_test(main))
