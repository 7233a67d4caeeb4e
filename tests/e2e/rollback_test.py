#!/usr/bin/env python3
"""The way back from an update, end to end. The content server publishes a later build of the
launcher (this build with bytes appended, so the two files differ); the person answers the
update question with OK and the later build replaces the launcher's own file.

- The later build's first run dies before it was seen working (it is killed once it has begun):
  the next start rolls back by itself and goes on as the old build, from the launcher's path; the
  release is not refused, and the old build offers it again.
- The later build's first run finds the portal's port closed (the content server is stopped once
  the download is done) but runs with its login window up: it keeps itself, and the start after
  it neither rolls back nor refuses the release.
- A later build that did reach the portal is taken back on request: `quorvane --rollback`
  restores the old build and ends; asked again, it has nothing to go back to.
- A later build that ends at once (it never gets as far as its start-up code): the replace script
  that started it puts the old build back and starts it; the old build shows the portal and does
  not take the same release again.

Usage: rollback_test.py openbox|none
"""
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

from desk import BIN, PORT, Desk, file_bytes, painted_buttons, processes_running, run_test, wait_for

QUESTION = "^提示$"
FIRST_RUN_BEGUN = "first run after an update began"
FIRST_RUN_KEPT = "the new program is kept"
KEPT_WITHOUT_PORTAL = "first run after an update ran 15 s with its login window up: the new program is kept"
PORTAL_SHOWN = "timer check stop"
START_GOES_ON = "app param:("  # logged by a start past its first-run judgement


def refused_release(desk):
    """The "rolledbackver" a rollback recorded in the update state file ("" none)."""
    for path in glob.glob(os.path.join(desk.tmp, "aa_updateself_*_param.ini")):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("rolledbackver="):
                    return line.split("=", 1)[1].strip()
    return ""


def end_later_build(check, desk):
    for pid in processes_running(desk.launcher):
        os.kill(pid, signal.SIGKILL)
    check(wait_for(lambda: not processes_running(desk.launcher), 10) is not None, "the later build has ended")


def holds(path, data):
    """The file (or a process's program, /proc/PID/exe) holds exactly `data`; the size is
    looked at first, so polling stays cheap for a program of many megabytes."""
    try:
        if os.stat(path).st_size != len(data):
            return False
    except OSError:
        return False
    return file_bytes(path) == data


def install_update(check, desk, later, before_ok=None):
    """Starts the launcher, answers the update question with OK (after `before_ok`, when given)
    and waits until the launcher's file holds the later build. Returns the log's length before the
    later build started."""
    desk.start_launcher()
    box = wait_for(lambda: desk.windows_named(QUESTION), 90)
    check(bool(box), "the launcher asks whether to run the downloaded update")
    if not box:
        return None
    geom = desk.geometry(box[0])
    _, buttons = painted_buttons(desk, geom, "1-update-question")
    check(len(buttons) == 2, f"the question shows its two buttons: {buttons}")
    if not buttons:
        return None
    if before_ok:
        before_ok()
    offset = len(desk.log())
    desk.click(*buttons[0])  # OK, the left one
    check(wait_for(lambda: not desk.launcher_running(), 20) is not None, "the old build ends")
    replaced = wait_for(lambda: holds(desk.launcher, later), 30)
    check(bool(replaced), "the launcher's own file holds the later build")
    check(os.path.exists(desk.launcher + ".previous"), "the old build is kept beside it")
    return offset if replaced else None


def later_build_pid(desk, later):
    """The process running the later build from the launcher's path."""
    return next((pid for pid in processes_running(desk.launcher) if holds(f"/proc/{pid}/exe", later)), None)


def automatic(check, wm, later, old):
    with Desk("rollback-automatic", wm, check, demo_args=["--offer-update", later.path, "--version", "1.0.9.0"]) as desk:
        offset = install_update(check, desk, later.data)
        if offset is None:
            return
        begun = wait_for(lambda: FIRST_RUN_BEGUN in desk.log()[offset:], 30, 0.02)
        check(bool(begun), "the later build begins its first run")
        pid = wait_for(lambda: later_build_pid(desk, later.data), 10, 0.02)
        check(bool(pid), "the later build runs from the launcher's path")
        if not begun or not pid:
            return
        os.kill(pid, signal.SIGKILL)
        check(PORTAL_SHOWN not in desk.log()[offset:], "the later build died before its portal showed")
        check(FIRST_RUN_KEPT not in desk.log()[offset:], "the later build died before it was seen working")
        check(wait_for(lambda: not processes_running(desk.launcher), 10) is not None, "the later build is gone")

        offset = len(desk.log())
        desk.start_launcher()
        restored = wait_for(lambda: "rollback: restored" in desk.log()[offset:], 30)
        check(bool(restored), "the next start rolls the update back")
        check("ended before it was seen working" in desk.log()[offset:], "the log says why")
        check("is not refused" in desk.log()[offset:] and "is not taken again" not in desk.log()[offset:],
              "the log says the release is not refused")
        check(refused_release(desk) == "", f"no release is recorded as refused: {refused_release(desk)!r}")
        check(holds(desk.launcher, old), "the launcher's own file holds the old build again")
        check(not os.path.exists(desk.launcher + ".previous"), "the kept old build has moved back")
        running = wait_for(lambda: desk.launcher_running() and holds(f"/proc/{desk.quorvane.pid}/exe", old), 15)
        check(bool(running), "the start goes on as the old build")
        check(desk.launcher_running() and os.path.samefile(f"/proc/{desk.quorvane.pid}/exe", desk.launcher),
              "the old build runs from the launcher's path")
        shown = wait_for(lambda: PORTAL_SHOWN in desk.log()[offset:].split("rollback: restored", 1)[-1], 60)
        check(bool(shown), "the old build shows the portal")
        offered = wait_for(lambda: desk.windows_named(QUESTION), 90)
        check(bool(offered), "the old build offers the same release again")


def portal_closed(check, wm, later, old):
    with Desk("rollback-portal-closed", wm, check,
              demo_args=["--offer-update", later.path, "--version", "1.0.9.0"]) as desk:
        def close_portal():
            desk.demo.terminate()
            desk.demo.wait(10)
            with socket.socket() as c:
                check(c.connect_ex(("127.0.0.1", PORT)) != 0, "nothing answers on the portal's port")
        offset = install_update(check, desk, later.data, before_ok=close_portal)
        if offset is None:
            return
        kept = wait_for(lambda: KEPT_WITHOUT_PORTAL in desk.log()[offset:], 60)
        check(bool(kept), "the later build keeps itself once its login window has run")
        check(PORTAL_SHOWN not in desk.log()[offset:], "the later build never saw its portal")
        end_later_build(check, desk)

        offset = len(desk.log())
        desk.start_launcher()
        went_on = wait_for(lambda: START_GOES_ON in desk.log()[offset:], 60)
        check(bool(went_on), "the start after the first run goes on")
        said = desk.log()[offset:]
        check("rolling back" not in said and "rollback: restored" not in said, "nothing is rolled back")
        check(holds(desk.launcher, later.data), "the launcher's own file still holds the later build")
        check(desk.launcher_running() and holds(f"/proc/{desk.quorvane.pid}/exe", later.data),
              "the later build runs")
        check(os.path.exists(desk.launcher + ".previous"), "the old build is still kept beside it")
        check(refused_release(desk) == "", f"no release is recorded as refused: {refused_release(desk)!r}")


def on_request(check, wm, later, old):
    with Desk("rollback-on-request", wm, check, demo_args=["--offer-update", later.path, "--version", "1.0.9.0"]) as desk:
        offset = install_update(check, desk, later.data)
        if offset is None:
            return
        healthy = wait_for(lambda: "first run after an update reached the login page" in desk.log()[offset:], 60)
        check(bool(healthy), "the later build reaches its portal")
        end_later_build(check, desk)

        def rollback():
            start = len(desk.log())
            done = subprocess.run([desk.launcher, "--rollback"], env=desk.env, cwd=desk.app, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
            return done.returncode, desk.log()[start:]
        code, said = rollback()
        check(code == 0, f"--rollback ends with 0: {code}")
        check("rollback: restored" in said, "--rollback says it restored the old build")
        check("rollback: 1.0.9.0 (" in said and "is not taken again" in said,
              "the release a person rolled back is not taken again")
        check(refused_release(desk) == "1.0.9.0", f"the state file records it: {refused_release(desk)!r}")
        check(holds(desk.launcher, old), "the launcher's own file holds the old build again")
        check(not os.path.exists(desk.launcher + ".previous"), "the kept old build has moved back")
        code, said = rollback()
        check(code == 1, f"--rollback with nothing kept ends with 1: {code}")
        check("rollback: nothing to go back to" in said, "--rollback says there is nothing to go back to")
        check(holds(desk.launcher, old), "the old build stays")


def ends_at_once(check, wm, old):
    folder = tempfile.mkdtemp(prefix="quorvane-broken-build-")
    try:
        later = Published(os.path.join(folder, "quorvane-later"), b"#!/bin/sh\nexit 127\n")
        with open(later.path, "wb") as f:
            f.write(later.data)
        os.chmod(later.path, 0o755)
        with Desk("rollback-at-once", wm, check, demo_args=["--offer-update", later.path, "--version", "1.0.9.0"]) as desk:
            desk.start_launcher()
            box = wait_for(lambda: desk.windows_named(QUESTION), 90)
            check(bool(box), "the launcher asks whether to run the downloaded update")
            if not box:
                return
            _, buttons = painted_buttons(desk, desk.geometry(box[0]), "1-update-question")
            check(len(buttons) == 2, f"the question shows its two buttons: {buttons}")
            if not buttons:
                return
            offset = len(desk.log())
            desk.click(*buttons[0])  # OK
            said = wait_for(lambda: "update result: rolled back" in desk.log()[offset:], 30, 0.05)
            check(bool(said), "the replace script rolls the later build back")
            check("first run ended (status 127) before it began" in desk.log()[offset:], "the log says why")
            check(holds(desk.launcher, old), "the launcher's own file holds the old build again")
            check(not os.path.exists(desk.launcher + ".previous"), "the kept old build has moved back")
            pid = wait_for(lambda: next((p for p in processes_running(desk.launcher)
                                         if holds(f"/proc/{p}/exe", old)), None), 15)
            check(bool(pid), "the old build runs again from the launcher's path")
            after = lambda: desk.log()[offset:].split("first run ended", 1)[-1]
            shown = wait_for(lambda: PORTAL_SHOWN in after(), 60)
            check(bool(shown), "the old build shows the portal")
            skipped = wait_for(lambda: "update not taken: 1.0.9.0" in after(), 30)
            check(bool(skipped), "the old build does not take the release it rolled back")
            check(not desk.windows_named(QUESTION), "no update question this time")
            check(holds(desk.launcher, old), "the old build stays")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class Published:
    def __init__(self, path, data):
        self.path, self.data = path, data


def main(check, wm):
    folder = tempfile.mkdtemp(prefix="quorvane-later-build-")
    try:
        old = file_bytes(os.path.join(BIN, "quorvane"))
        later = Published(os.path.join(folder, "quorvane-later"), old + b"\n# a later build\n")
        with open(later.path, "wb") as f:
            f.write(later.data)
        os.chmod(later.path, 0o755)
        automatic(check, wm, later, old)
        portal_closed(check, wm, later, old)
        on_request(check, wm, later, old)
        ends_at_once(check, wm, old)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_test(main))
