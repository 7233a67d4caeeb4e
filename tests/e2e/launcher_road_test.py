#!/usr/bin/env python3
"""One whole run of the real launcher on a virtual display against the demo server.

Portal -> hand-off -> game window -> client commands -> back to the portal -> the quit
question answered Cancel, then OK. Checks the diagnostic log, the windows (xdotool) and the
processes. Needs xvfb-run and xdotool.
"""
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

BIN = os.environ["QUORVANE_BIN_DIR"]
PORT = 18080  # the host the launcher was built for
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(predicate, timeout, step=0.1):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


def main():
    root = tempfile.mkdtemp(prefix="quorvane-e2e-")
    home, tmp, app = (os.path.join(root, d) for d in ("home", "tmp", "app"))
    game_dir = os.path.join(home, "vamogame", "zor")
    for d in (tmp, app, game_dir):
        os.makedirs(d)
    launcher = os.path.join(app, "quorvane")
    shutil.copy2(os.path.join(BIN, "quorvane"), launcher)
    # A one-time portal address that logs in and plays the game's commands unattended.
    play = "screen:1024*768,wait,wait,screen:full,wait,wait,restart,wait,wait,portal"
    with open(os.path.join(game_dir, "苇舟_pm_config.ini"), "w", encoding="utf-8") as f:
        f.write("[setup]\r\npmver=2015003061214\r\n"
                f"pm_1=http://127.0.0.1:{PORT}/micro?autologin=7&player=e2e&autoplay={play}\r\nrun_1=1\r\n")

    env = dict(os.environ, HOME=home, TMPDIR=tmp, QTWEBENGINE_DISABLE_SANDBOX="1")
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("XDG_CONFIG_HOME", None)
    env.pop("XDG_RUNTIME_DIR", None)
    demo = subprocess.Popen([os.path.join(BIN, "quorvane-demo-server"), "--port", str(PORT),
                             "--launcher", launcher], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)

    def demo_listening():
        if demo.poll() is not None:
            return "gone"
        with socket.socket() as c:
            return "yes" if c.connect_ex(("127.0.0.1", PORT)) == 0 else None
    if wait_for(demo_listening, 15, 0.1) != "yes":
        print(f"the demo server could not listen on port {PORT}, which the launcher under test is built for")
        demo.kill()
        return 1
    display = None
    xvfb = None
    quorvane = None
    log_path = os.path.join(tmp, "aa_updateself_苇舟zor_log.txt")
    try:
        for n in range(90, 120):
            if not os.path.exists(f"/tmp/.X{n}-lock"):
                display = f":{n}"
                break
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env["DISPLAY"] = display
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), 10)
        stderr_path = os.path.join(root, "stderr.txt")
        quorvane = subprocess.Popen([launcher], env=env, cwd=app, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=open(stderr_path, "w"),
                                    start_new_session=True)

        def log():
            try:
                with open(log_path, encoding="utf-8", errors="replace") as f:
                    return f.read()
            except OSError:
                return ""

        def xdo(*args):
            r = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)
            return r.stdout.strip()

        def game_window():
            for wid in xdo("search", "--name", "7区").split():
                return wid
            return None

        def geometry(wid):
            out = xdo("getwindowgeometry", "--shell", wid)
            vals = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
            return int(vals.get("X", 0)), int(vals.get("Y", 0)), int(vals.get("WIDTH", 0)), int(vals.get("HEIGHT", 0))

        handoff = wait_for(lambda: "fix login stop jumpurl:" in log() and log(), 60)
        check(bool(handoff), "the portal's game-boot navigation is handed off")
        line = next((l for l in log().splitlines() if "fix login stop jumpurl:" in l), "")
        check(line.endswith("&exeparam_showlogin=5&g_ad_pm_id="), "the game address is completed: " + line[-60:])
        # The helper started at creation; stop it so the restart command's start is visible.
        subprocess.run(["pkill", "-9", "-f", os.path.join(game_dir, "zorhelper")], check=False)
        wait_for(lambda: subprocess.run(["pgrep", "-f", os.path.join(game_dir, "zorhelper")],
                                        capture_output=True).returncode != 0, 5)

        wid = wait_for(game_window, 20)
        check(bool(wid), "a game window titled with the zone appears")
        if wid:
            name = xdo("getwindowname", wid)
            check("苇舟-星砂录-7区" in name, "zone title: " + name)
            sized = wait_for(lambda: geometry(wid)[2:] == (1024, 768), 15, 0.05)
            check(bool(sized), "screen=1024*768 sizes the game window")
            full = wait_for(lambda: geometry(wid)[2:] == (1920, 1080), 15, 0.05)
            check(bool(full), "screen=full fills the screen: %s" % (geometry(wid),))
        check(bool(wait_for(lambda: "app title:" in open(stderr_path, errors="replace").read()
                            and ":e2e" in open(stderr_path, errors="replace").read(), 15)),
              "playername reaches the application title")

        def helper_running():
            r = subprocess.run(["pgrep", "-f", os.path.join(game_dir, "zorhelper")], capture_output=True, text=True)
            return r.stdout.strip()
        check(bool(wait_for(helper_running, 40)), "restart=1 starts the helper in the game directory")

        back = wait_for(lambda: "game stop jumpurl:" in log() and "LoginWeb:" in log().split("game stop jumpurl:")[-1], 90)
        check(bool(back), "a jump back to the portal opens the portal in the login window")
        shown = wait_for(lambda: "timer check stop" in log().split("game stop jumpurl:")[-1], 30)
        check(bool(shown), "the login page shows again")

        bg = wait_for(lambda: (xdo("search", "--name", "DLGBG").split() or [None])[0], 10)
        check(bool(bg), "the background window is there")
        if bg:
            x, y, _, _ = geometry(bg)

            def ask_quit():
                for _ in range(3):
                    xdo("mousemove", str(x + 1144 + 14), str(y + 198 + 27))
                    time.sleep(0.3)
                    xdo("click", "1")
                    box = wait_for(lambda: xdo("search", "--onlyvisible", "--name", "^提示$"), 10)
                    if box:
                        return box
                print("no quit question after clicking the close button")
                return None

            box = ask_quit()
            check(bool(box), "the close button asks the quit question")
            if box:
                xdo("windowactivate", "--sync", box.split()[0])
                xdo("key", "Escape")
                time.sleep(2)
                check(quorvane.poll() is None, "Cancel keeps the launcher running")
                box = ask_quit()
                ended = None
                for _ in range(3):
                    if not box:
                        break
                    xdo("windowactivate", "--sync", box.split()[0])
                    # Cancel is the default (focused) button; the other of the two is OK.
                    xdo("key", "Tab")
                    xdo("key", "space")
                    ended = wait_for(lambda: quorvane.poll() is not None, 20)
                    if ended is not None:
                        break
                    # A busy machine can lose the key while the box takes focus: try again.
                    box = xdo("search", "--onlyvisible", "--name", "^提示$")
                    print("after OK: launcher still running; question still shown:", bool(box),
                          "; focus:", xdo("getwindowfocus"), flush=True)
                check(ended is not None, "OK ends the launcher")
    finally:
        for p in (quorvane,):
            if p and p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
        subprocess.run(["pkill", "-f", os.path.join(game_dir, "zorhelper")], check=False)
        demo.terminate()
        if xvfb:
            xvfb.terminate()
        if failures:
            print("---- diagnostic log ----")
            print(open(log_path, errors="replace").read()[-6000:] if os.path.exists(log_path) else "(none)")
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
