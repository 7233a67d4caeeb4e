#!/usr/bin/env python3
"""A person's login remembered in the desktop's keyring: types the login once, answers the
launcher's question with a click on "remember", quits, starts the launcher again and finds the
account and password in the portal's form before touching the keyboard; one click on "登录游戏"
enters the game. The keyring is Debian's gnome-keyring-daemon on a D-Bus daemon of the desk's
own, unlocked with a test password; the secret is in its (encrypted) file and nowhere else.

Usage: person_remembered_login_test.py openbox|none  (the window manager the desk runs under)
"""
import os
import subprocess
import sys

from desk import (ACCOUNT_FIELD, ENTER_BUTTON, PASSWORD_FIELD, Desk, dark_pixels, field_box, game_window, handoffs,
                  log_in, login_window, page_point, painted_buttons, run_test, wait_for)
from PIL import ImageGrab

ACCOUNT = "keyuser"
PASSWORD = "Pw-desk-4e9b-kept-in-the-keyring"
QUESTION = "^Quorvane: remember this login"
# The question window's "remember" button (its fixed place in the window).
REMEMBER_BUTTON = (270 + 45, 8 + 12)


class Keyring:
    """A session bus of the desk's own with the keyring's Secret Service on it."""

    def __init__(self, root, env):
        self.folder = os.path.join(root, "keyring")
        os.makedirs(os.path.join(self.folder, "data"))
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f'<busconfig><type>session</type><listen>unix:path={self.folder}/bus</listen>'
                    '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, text=True)
        self.address = self.bus.stdout.readline().strip()
        daemon_env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address,
                          XDG_DATA_HOME=os.path.join(self.folder, "data"))
        self.daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                       env=daemon_env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.daemon.stdin.write(b"desk keyring password")
        self.daemon.stdin.close()
        self.env = daemon_env

    def ready(self):
        names = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                               env=self.env, capture_output=True, text=True).stdout
        return "org.freedesktop.secrets" in names

    def close(self):
        for p in (self.daemon, self.bus):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def files_holding(folder, text):
    found = []
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            try:
                if os.path.isfile(path) and not os.path.islink(path):
                    with open(path, "rb") as f:
                        if text in f.read():
                            found.append(path)
            except OSError:
                pass
    return found


def quit_from_game(check, desk, game, step):
    """The game window's close button, then OK in the quit question."""
    gx, gy, gw, gh = desk.geometry(game)
    desk.click(gx + gw - 2 - 9, gy + 2 + 9)
    box = wait_for(lambda: desk.windows_named("^提示$"), 15)
    check(bool(box), "the quit question shows")
    if not box:
        return
    _, buttons = painted_buttons(desk, desk.geometry(box[0]), step)
    if buttons:
        desk.click(*buttons[0])
    check(wait_for(lambda: not desk.launcher_running(), 20) is not None, "OK ends the launcher")


def main(check, wm):
    with Desk("remembered_login", wm, check) as desk:
        keyring = Keyring(desk.root, desk.env)
        try:
            check(wait_for(keyring.ready, 20) is not None, "the keyring answers on the desk's session bus")
            desk.env["DBUS_SESSION_BUS_ADDRESS"] = keyring.address
            desk.start_launcher()
            check(wait_for(lambda: "timer check stop" in desk.log(), 60) is not None, "the portal is shown")
            check(wait_for(lambda: "remembered logins: the keyring is open" in desk.log(), 30) is not None,
                  "the launcher reaches the keyring")
            login = wait_for(lambda: login_window(desk), 20)
            if not login:
                check(False, "a login window shows")
                return
            typed = log_in(desk, login, ACCOUNT, PASSWORD)
            check(typed, "the person types the login into the portal")
            check(wait_for(lambda: any("uid=" + ACCOUNT in l for l in handoffs(desk)), 30) is not None,
                  "the portal enters the game")
            question = wait_for(lambda: desk.windows_named(QUESTION), 20)
            check(bool(question), "the launcher asks whether to remember the login")
            if not question:
                desk.screenshot("1b-no-question")
                return
            qx, qy, _, _ = desk.geometry(question[0])
            desk.screenshot("1-question")
            desk.click(qx + REMEMBER_BUTTON[0], qy + REMEMBER_BUTTON[1])
            check(wait_for(lambda: "login remembered for " in desk.log(), 20) is not None,
                  "a click on remember keeps the login in the keyring")
            check(wait_for(lambda: not desk.windows_named(QUESTION), 10) is not None, "the question goes")
            game = wait_for(lambda: game_window(desk), 30)
            if not game:
                check(False, "the game window shows")
                return
            quit_from_game(check, desk, game, "2-quit-question")

            # The next start: the form holds the login before anyone types; one click enters.
            with open(desk.log_path, "a"):
                pass
            before = len(handoffs(desk))
            fills = desk.log().count("remembered login filled in for ")
            desk.start_launcher()
            check(wait_for(lambda: desk.log().count("remembered login filled in for ") > fills, 60) is not None,
                  "the remembered login is filled into the portal's form at the next start")
            login = wait_for(lambda: login_window(desk), 20)
            if not login:
                check(False, "a login window shows again")
                return
            geom = desk.geometry(login)

            def filled():
                shot = ImageGrab.grab(xdisplay=desk.display)
                return dark_pixels(shot, field_box(geom, ACCOUNT_FIELD)) > 30 and \
                    dark_pixels(shot, field_box(geom, PASSWORD_FIELD)) > 30
            check(wait_for(filled, 20) is not None, "account and password show in the form without a key pressed")
            desk.screenshot("3-filled")
            for _ in range(3):
                desk.click(*page_point(desk.geometry(login), ENTER_BUTTON))
                if wait_for(lambda: len(handoffs(desk)) > before, 15, 0.2):
                    break
            check(any("uid=" + ACCOUNT in l for l in handoffs(desk)[before:]), "one click logs in with the login")
            check(wait_for(lambda: desk.windows_named(QUESTION), 3) is None, "a remembered login is not asked again")
            game = wait_for(lambda: game_window(desk), 30)
            if game:
                quit_from_game(check, desk, game, "4-quit-question")
            leaks = [p for p in files_holding(desk.root, PASSWORD.encode()) if not p.startswith(keyring.folder + "/")]
            check(leaks == [], f"the password is in no file outside the keyring: {leaks}")
            check(files_holding(keyring.folder, PASSWORD.encode()) == [], "the keyring keeps it encrypted")
        finally:
            keyring.close()


if __name__ == "__main__":
    sys.exit(run_test(main))
