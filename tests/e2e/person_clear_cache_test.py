#!/usr/bin/env python3
"""A person clears the cache from the game window: logs in by typing, opens the title strip's
menu, picks "清理缓存", and goes through the cleaner's gate. The cleaner must be modal over the
game window (a click into the game does nothing while it is open), whole, on the screen, above
the game window, hold the focus, take "YES" typed into its box and a click on its button, and
close with Escape, giving the focus back to the game.

Usage: person_clear_cache_test.py openbox|none
"""
import sys

from desk import (Desk, dark_pixels, game_window, handoffs, inside_screen, log_in, login_window, overlaps,
                  run_test, wait_for)

CLEANER = "^清理缓存$"


def cleaner_drawn(shot, geom):
    """What the cleaner draws, looked for in its place on a screenshot: its warning written in
    dark letters, and its light confirmation and log boxes. Returns what is missing."""
    x, y, _, _ = geom
    missing = []
    if dark_pixels(shot, (x + 24, y + 42, 272, 64)) < 40:
        missing.append("no warning text")
    for name, (bx, by, bw, bh) in (("confirmation box", (28, 115, 110, 12)), ("log box", (10, 160, 290, 60))):
        light = sum(1 for xx in range(x + bx, x + bx + bw, 3) for yy in range(y + by, y + by + bh, 3)
                    if sum(shot.getpixel((xx, yy))[:3]) > 600)
        total = len(range(0, bw, 3)) * len(range(0, bh, 3))
        if light < total * 0.8:
            missing.append(f"no light {name} ({light} of {total})")
    return missing


def ink(shot, box):
    """Dark pixels in a box of the screen: text written into a white box."""
    x, y, w, h = box
    return sum(1 for xx in range(x, x + w, 2) for yy in range(y, y + h, 2) if sum(shot.getpixel((xx, yy))[:3]) < 300)


def main(check, wm):
    with Desk("clear-cache", wm, check) as desk:
        desk.start_launcher()
        login = wait_for(lambda: "timer check stop" in desk.log() and login_window(desk), 60)
        check(bool(login), "the portal is shown")
        if not login:
            return
        log_in(desk, login, "cleaner", "secret")
        check(wait_for(lambda: any("uid=cleaner" in l for l in handoffs(desk)), 30) is not None,
              "the typed account reaches the portal")
        game = wait_for(lambda: game_window(desk), 30)
        check(bool(game), "the game window appears")
        if not game:
            return
        sized = wait_for(lambda: desk.geometry(game)[2:] == (1024, 768), 15)
        check(bool(sized), "the game page sizes its window")
        wait_for(lambda: desk.focus() == game, 10)

        # The title strip's menu button is the sixth from the right (18 pixels each, 2 from the edge).
        gx, gy, gw, gh = desk.geometry(game)
        desk.click(gx + gw - 2 - 18 * 5 + 9, gy + 2 + 9)
        wait_for(lambda: desk.focus() != game or None, 3)  # the menu grabs the keyboard
        desk.key("Down", "Down", "Down", "Return")  # 刷新, 隐藏/显示, 清理缓存
        cleaner = wait_for(lambda: desk.windows_named(CLEANER), 15)
        check(bool(cleaner), "the menu's 清理缓存 opens the cache cleaner")
        if not cleaner:
            desk.screenshot("1b-no-cleaner")
            return
        cleaner = cleaner[0]
        wait_for(lambda: desk.focus() == cleaner, 10)
        geom = desk.geometry(cleaner)
        drawn = wait_for(lambda: not cleaner_drawn(desk.screenshot("1-cleaner"), geom), 10, 0.5)
        check(bool(drawn), "the cleaner is drawn: %s" % cleaner_drawn(desk.screenshot("1-cleaner"), geom))
        check(inside_screen(geom), f"the cleaner is whole on the screen: {geom}")
        check(desk.focus() == cleaner, "the cleaner holds the input focus (focus: %s)" % desk.focused_name())
        order = desk.stacking()
        check(cleaner in order and game in order and order.index(cleaner) > order.index(game),
              "the cleaner is above the game window")
        check(str(hex(game))[2:] in desk.xprop(cleaner, "WM_TRANSIENT_FOR").lower(),
              "the cleaner belongs to the game window (transient for it)")
        if wm == "openbox":
            check("_NET_WM_STATE_MODAL" in desk.net_wm_state(cleaner), "the window manager knows it is modal")

        # A click on a free size button of the game page does nothing while the cleaner is
        # open; the same click after the cleaner has closed resizes the game, so the click
        # itself is sound.
        candidates = [((gx + 189, gy + gh - 20), (1280, 800)), ((gx + 277, gy + gh - 20), (1920, 1080))]
        free = next((c for c in candidates if not overlaps((c[0][0] - 1, c[0][1] - 1, 2, 2), geom)), None)
        check(free is not None, f"a size button of the game is outside the cleaner {geom}: {candidates}")
        if free:
            desk.click(*free[0])
            wait_for(lambda: desk.geometry(game)[2:] != (1024, 768), 3)
            check(desk.geometry(game)[2:] == (1024, 768), "the game does not take clicks while the cleaner is open")
            check(wait_for(lambda: bool(desk.windows_named(CLEANER)), 3) is not None, "the cleaner stays open")

        # The gate: "YES" typed into the box enables the button; a click clears, and the
        # cleaner's log box below fills with its lines.
        log_box = (geom[0] + 6, geom[1] + 153, 300, 70)
        before = ink(desk.screenshot("1c-cleaner-before"), log_box)
        desk.click(geom[0] + 24 + 60, geom[1] + 111 + 10)
        desk.type("YES")
        desk.click(geom[0] + 176 + 48, geom[1] + 111 + 16)
        cleared = wait_for(lambda: ink(desk.screenshot("2-cleaner-cleared"), log_box) > before + 50, 10, 0.5)
        check(bool(cleared), "typing YES and clicking the button clears and logs its steps")

        desk.key("Escape")
        check(wait_for(lambda: not desk.windows_named(CLEANER), 10) is not None, "Escape closes the cleaner")
        check(wait_for(lambda: desk.focus() == game, 10) is not None, "the focus goes back to the game window")
        if free:
            desk.click(*free[0])
            check(wait_for(lambda: desk.geometry(game)[2:] == free[1], 15) is not None,
                  f"the same click resizes the game once the cleaner is closed: {desk.geometry(game)}")


if __name__ == "__main__":
    sys.exit(run_test(main))
