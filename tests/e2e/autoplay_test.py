#!/usr/bin/env python3
"""One unattended run of the launcher: a one-time portal address from the operator's file logs
a player in and plays the game's client commands by itself (window size, full screen, a restart
of the resource helper, back to the portal). Then a person asks the quit question with the
skin's close button, answers Cancel with Escape, asks again and answers OK with the keyboard.

Usage: autoplay_test.py openbox|none
"""
import os
import signal
import sys

from desk import (CLOSE_BUTTON, PORT, Desk, background_window, handoffs, listening_ports, processes_running,
                  run_test, wait_for)

QUESTION = "^提示$"
PLAY = "screen:1024*768,wait,wait,screen:full,wait,wait,restart,wait,wait,portal"
CONFIG = ("[setup]\r\npmver=2015003061214\r\n"
          f"pm_1=http://127.0.0.1:{PORT}/micro?autologin=7&player=e2e&autoplay={PLAY}\r\nrun_1=1\r\n")


def zone_window(desk):
    found = desk.windows_named("7区")
    return found[0] if found else None


def helper_listening(desk):
    """(pid, port) of a resource helper in the game directory that listens, or None (the
    launcher starts one of its two helper programs, both named zorhelper...)."""
    for entry in os.listdir(desk.game_dir):
        if entry.startswith("zorhelper"):
            for pid in processes_running(os.path.join(desk.game_dir, entry)):
                ports = listening_ports(pid)
                if ports:
                    return pid, min(ports)
    return None


def ask_quit(desk):
    """Clicks the skin's close button until the quit question shows (the first click after the
    portal came back may reach the window before it takes input)."""
    for _ in range(3):
        bg = background_window(desk)
        if not bg:
            return None
        x, y, _, _ = desk.geometry(bg)
        desk.click(x + CLOSE_BUTTON[0], y + CLOSE_BUTTON[1])
        box = wait_for(lambda: desk.windows_named(QUESTION), 10)
        if box:
            return box[0]
    return None


def main(check, wm):
    with Desk("autoplay", wm, check, config_ini=CONFIG) as desk:
        desk.start_launcher()
        handoff = wait_for(lambda: handoffs(desk), 60)
        check(bool(handoff), "the portal's game-boot navigation is handed off")
        line = handoff[0] if handoff else ""
        check(line.endswith("&exeparam_showlogin=5&g_ad_pm_id="), "the game address is completed: " + line[-60:])
        check("game hand-off not trusted" not in desk.log(), "the portal's own page hands off with its trust")

        # The helper started with the launcher; it is ended here so that the page's restart
        # command has a port to take: the restarted helper is the one listening afterwards.
        first = wait_for(lambda: helper_listening(desk), 30)
        check(bool(first), "the launcher's resource helper listens")
        if first:
            pid, port = first
            os.kill(pid, signal.SIGKILL)
            check(wait_for(lambda: port not in listening_ports(pid) and not helper_listening(desk), 10) is not None,
                  f"the first helper ({pid}) has let go of port {port}")

        game = wait_for(lambda: zone_window(desk), 30)
        check(bool(game), "a game window titled with the zone appears")
        if game:
            name = desk.name_of(game)
            check("苇舟-星砂录-7区" in name, "the title holds the zone: " + name)
            sized = wait_for(lambda: desk.geometry(game)[2:] == (1024, 768), 15, 0.05)
            check(bool(sized), "screen:1024*768 sizes the game window: %s" % (desk.geometry(game),))
            full = wait_for(lambda: desk.geometry(game)[2:] == (1920, 1080), 15, 0.05)
            check(bool(full), "screen:full fills the screen: %s" % (desk.geometry(game),))

        def stderr_text():
            with open(desk.stderr_path, errors="replace") as f:
                return f.read()
        titled = wait_for(lambda: any("app title:" in l and ":e2e" in l for l in stderr_text().splitlines()), 15)
        check(bool(titled), "the player's name reaches the application title")

        restarted = wait_for(lambda: (lambda h: h if h and (not first or h[0] != first[0]) else None)(
            helper_listening(desk)), 40)
        check(bool(restarted), "restart=1 starts a new helper in the game directory, and it listens")
        if first and restarted:
            check(restarted[1] == first[1], f"the restarted helper takes the helper's port: {restarted} {first}")

        back = wait_for(lambda: "LoginWeb:" in desk.log().split("game stop jumpurl:")[-1]
                        and "game stop jumpurl:" in desk.log(), 90)
        check(bool(back), "a jump back to the portal opens the portal in the login window")
        shown = wait_for(lambda: "timer check stop" in desk.log().split("game stop jumpurl:")[-1], 30)
        check(bool(shown), "the login page shows again")
        check(wait_for(lambda: background_window(desk), 10) is not None, "the background window is there")

        box = ask_quit(desk)
        check(bool(box), "the close button asks the quit question")
        if not box:
            desk.screenshot("1b-no-quit-question")
            return
        check(wait_for(lambda: desk.focus() == box, 10) is not None, "the quit question has the focus")
        desk.key("Escape")
        check(wait_for(lambda: not desk.windows_named(QUESTION), 10) is not None, "Escape answers the question")
        check(desk.launcher_running(), "Cancel keeps the launcher running")

        box = ask_quit(desk)
        check(bool(box), "the close button asks again")
        if not box:
            return
        check(wait_for(lambda: desk.focus() == box, 10) is not None, "the quit question has the focus again")
        # Cancel is the default (focused) button; the other of the two is OK.
        desk.key("Tab", "space")
        check(wait_for(lambda: not desk.launcher_running(), 20) is not None, "OK ends the launcher")


if __name__ == "__main__":
    sys.exit(run_test(main))
