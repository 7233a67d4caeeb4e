#!/usr/bin/env python3
"""A person on a Wayland desktop answers the update question: the local content server offers a
newer launcher (a small program that leaves a mark when it runs); once it is downloaded the
launcher asks whether to run it. weston runs nested in a private Xvfb, whose XTEST reaches
weston's seat, so the click on OK is a real pointer event through the compositor.

The compositor, not the launcher, places the question: it is found on the screenshot by its
buttons, and must show them uncovered. Clicking OK replaces the launcher's own file (which then
holds the published bytes) and runs the new program from the launcher's path. Clicking Cancel
keeps the running launcher and its file as they were, and the person goes on to the portal: the
skin composes around it again and a typed account reaches it.

Usage: person_wayland_update_test.py xwayland|wayland [ok|cancel]
"""
import os
import shutil
import sys
import tempfile

from desk import (file_bytes, handoffs, run_test, skin_picture, skin_points, wait_for,
                  write_offered_program)
from person_wayland_test import composed_skin, log_in
from wayland_desk import WaylandDesk, find_dialog


def main(check, mode, answer="ok"):
    folder = tempfile.mkdtemp(prefix="quorvane-offered-")
    offered = write_offered_program(folder)
    try:
        name = "wayland-update" if answer == "ok" else "wayland-update-" + answer
        with WaylandDesk(name, mode == "xwayland", check, backend="nested",
                         demo_args=["--offer-update", offered, "--version", "1.0.9.0"]) as d:
            run(check, d, offered, answer)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(check, d, offered, answer):
    d.screenshot("0-desktop")
    old_program = file_bytes(d.launcher)
    d.start_first_launcher()
    found = {}

    def question_shown():
        shot = d.screenshot("1-update-question")
        found.update(shot=shot, dialog=find_dialog(shot))
        return found["dialog"] is not None and len(found["dialog"][1]) == 2

    shown = wait_for(question_shown, 60, 1.0)
    check(bool(shown), "the update question is drawn with its two buttons uncovered: %s" % (found.get("dialog"),))
    if not shown:
        return
    geom, buttons = found["dialog"]
    marker = os.path.join(d.tmp, "new-launcher-ran")
    check(not os.path.exists(marker), "nothing runs before the person answers")
    if d.xwayland:
        # The box settles (mapped, focused by weston's X window manager) before a person reads it.
        focused = wait_for(lambda: d.run("xdotool", "getwindowfocus", "getwindowname") == "提示", 10)
        check(bool(focused), "the question holds the input focus")
    if answer == "cancel":
        cancel(check, d, buttons[1], old_program, marker)
        return
    d.click(*buttons[0])  # OK, the left one
    ran = wait_for(lambda: os.path.exists(marker), 30)
    check(bool(ran), "clicking OK replaces the launcher and runs the new program")
    if not ran:
        d.screenshot("2b-not-answered")
    check(wait_for(lambda: not d.launcher_running(), 20) is not None, "the old launcher has ended")
    check(file_bytes(d.launcher) == file_bytes(offered) != old_program,
          "the launcher's own file now holds the published program")
    ran_from = file_bytes(marker).decode(errors="replace").strip()
    check(os.path.realpath(ran_from) == os.path.realpath(d.launcher),
          f"the new program ran from the launcher's path: {ran_from!r}")
    check(d.standard_output() == "", "nothing on standard output: " + d.standard_output()[:200])


def cancel(check, d, button, old_program, marker):
    d.click(*button)  # Cancel, the right one
    gone = wait_for(lambda: find_dialog(d.screenshot("2-after-cancel")) is None, 15, 1.0)
    check(bool(gone), "clicking Cancel answers the question")
    if not gone:
        return
    check(d.launcher_running() and not os.path.exists(marker), "Cancel keeps the running launcher")
    check(file_bytes(d.launcher) == old_program, "the launcher's own file still holds its old bytes")
    origin = composed_skin(d, check, "3-portal-after-cancel", skin_points(skin_picture()))
    if not origin:
        return
    log_in(d, origin, "afterupdate", "secret")
    check(wait_for(lambda: any("uid=afterupdate" in l for l in handoffs(d)), 30) is not None,
          "the typed account reaches the portal after the question")
    check(not os.path.exists(marker) and file_bytes(d.launcher) == old_program,
          "nothing of the offered program ran or replaced the launcher")
    check(d.standard_output() == "", "nothing on standard output: " + d.standard_output()[:200])


if __name__ == "__main__":
    sys.exit(run_test(lambda check, _: main(check, *sys.argv[1:3])))
