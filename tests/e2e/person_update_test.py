#!/usr/bin/env python3
"""A person answers the update question. The local content server offers a newer launcher (a
small program that leaves a mark when it runs); once it is downloaded the launcher asks whether
to run it. The question must be whole, on the screen, above the progress window and the login
window, and hold the focus.

Under a window manager the person clicks OK: the new program replaces the launcher's own file
(which then holds the published bytes) and runs from the launcher's path.
Without one the person presses Escape (Cancel): the progress window goes, and the login window
is there with its background and takes typed keys again.

Usage: person_update_test.py openbox|none
"""
import os
import shutil
import sys
import tempfile

from desk import (Desk, background_window, file_bytes, handoffs, inside_screen, log_in, login_window,
                  overlaps, painted_buttons, run_test, skin_matches, skin_picture, skin_points, wait_for,
                  write_offered_program)

QUESTION = "^提示$"
PROGRESS = "^自动更新$"


def main(check, wm):
    folder = tempfile.mkdtemp(prefix="quorvane-offered-")
    offered = write_offered_program(folder)
    try:
        with Desk("update", wm, check, demo_args=["--offer-update", offered, "--version", "1.0.9.0"]) as desk:
            run(check, desk, wm, offered)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(check, desk, wm, offered):
    desk.start_launcher()
    box = wait_for(lambda: desk.windows_named(QUESTION), 60)
    check(bool(box), "the launcher asks whether to run the downloaded update")
    if not box:
        return
    box = box[0]
    # The box settles (placed, sized, focused) before a person reads it.
    wait_for(lambda: desk.focus() == box, 10)
    geom = desk.geometry(box)
    shot, buttons = painted_buttons(desk, geom, "1-update-question")
    check(inside_screen(geom), f"the question is whole on the screen: {geom}")
    check(len(buttons) == 2, f"the question shows its two buttons: {buttons}")
    check(desk.focus() == box, "the question holds the input focus (focus: %s)" % desk.focused_name())
    order = desk.stacking()
    check(box in order, f"the question is in the stacking order: {[hex(w) for w in order]}")
    above = order[order.index(box) + 1:] if box in order else []
    covering = [w for w in above if desk.viewable(w) and overlaps(desk.geometry(w), geom)
                and desk.name_of(w) not in ("", "quorvane")]
    check(not covering, "no window covers the question: %s" % [desk.name_of(w) for w in covering])
    progress = desk.windows_named(PROGRESS)
    check(bool(progress) and progress[0] in order and box in order and order.index(box) > order.index(progress[0]),
          f"the question is above the progress window (found: {progress})")
    login = login_window(desk)
    check(bool(login) and login in order and box in order and order.index(box) > order.index(login),
          f"the question is above the login window (found: {login})")

    marker = os.path.join(desk.tmp, "new-launcher-ran")
    if wm == "openbox":
        check(bool(buttons), "there is an OK button to click")
        if not buttons:
            return
        old_program = file_bytes(desk.launcher)
        desk.click(*buttons[0])  # OK, the left one
        ran = wait_for(lambda: os.path.exists(marker), 30)
        check(bool(ran), "clicking OK replaces the launcher and runs the new program")
        check(wait_for(lambda: not desk.launcher_running(), 20) is not None, "the old launcher has ended")
        check(file_bytes(desk.launcher) == file_bytes(offered) != old_program,
              "the launcher's own file now holds the published program")
        ran_from = file_bytes(marker).decode(errors="replace").strip()
        check(os.path.realpath(ran_from) == os.path.realpath(desk.launcher), f"the new program ran from the launcher's path: {ran_from!r}")
        return

    desk.key("Escape")
    check(wait_for(lambda: not desk.windows_named(QUESTION), 10) is not None, "Escape answers the question")
    check(wait_for(lambda: not desk.windows_named(PROGRESS), 10) is not None, "the progress window closes")
    check(desk.launcher_running() and not os.path.exists(marker), "Cancel keeps the running launcher")
    login = wait_for(lambda: login_window(desk), 10)
    check(bool(login), "the login window is there after the progress window closed")
    if not login:
        return
    check(bool(background_window(desk)), "its background window is shown with it")
    lgeom = desk.geometry(login)
    points = skin_points(skin_picture())
    shot = wait_for(lambda: (lambda s: s if skin_matches(s, lgeom[:2], points) > 0.9 else None)(
        desk.screenshot("2-after-cancel")), 10, 0.5)
    check(bool(shot), "the skin is visible around the portal after the progress window closed")
    typed = log_in(desk, login, "afterupdate", "secret")
    check(typed, "the login window takes typed keys after the question")
    check(wait_for(lambda: any("uid=afterupdate" in l for l in handoffs(desk)), 30) is not None,
          "the typed account reaches the portal")


if __name__ == "__main__":
    sys.exit(run_test(main))
