#!/usr/bin/env python3
"""CPU time of the launcher's process tree while it sits idle, against a bare QWebEngineView
showing the same portal page, both on one virtual display against the demo server, in one run.

Launcher: started, left alone until WAIT s after its start, then the CPU time of its whole tree
(its browser-engine processes and the resource helper included) over WINDOW s on the portal;
then the boss key (F9) hides it, and after a settling second the same again while hidden.
Peer: bare_webview on the portal address, the same WAIT and WINDOW; then it hides its view (as
the boss key hides the launcher's), and after the same settling second the same again while hidden.
A second peer does the same with a profile kept on disk (`--disk-profile`), as the launcher keeps
its own: the engine writes such a profile's state (preferences, network state, the cache's index)
in the seconds after a page has loaded, which an in-memory profile never does.
The hidden launcher is set against both: the bare view shown (the page's cost on screen) and the
bare view hidden (what the engine itself does once a page leaves the screen).
Figures are percent of one core; medians over the rounds.

With --breakdown (anywhere on the command line) every window also prints where the time
went: per process (the engine's renderers numbered in the order they were made) and per thread,
CPU milliseconds and wake-ups (context switches).

Usage: idle_cpu_bench.py BIN_DIR [rounds] [window seconds] [wait seconds] [--breakdown]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import bench_desk
from proc_tree import print_breakdown, stop_helpers_under, tree_cpu_seconds_over, tree_thread_breakdown

breakdown = "--breakdown" in sys.argv
args = [a for a in sys.argv if a != "--breakdown"]
bin_dir = args[1]
rounds = int(args[2]) if len(args) > 2 else 2
window = float(args[3]) if len(args) > 3 else 30.0
wait = float(args[4]) if len(args) > 4 else 8.0
PORT = 18080
DISPLAY = ":77"


def core_percent(pid, seconds, title):
    if not breakdown:
        return 100.0 * tree_cpu_seconds_over(pid, seconds) / seconds
    rows = tree_thread_breakdown(pid, seconds)
    print_breakdown(title, rows, seconds)
    return 100.0 * sum(r["ms"] for _, r in rows) / 1000.0 / seconds


def wait_until(deadline):
    time.sleep(max(0.0, deadline - time.monotonic()))


def run_launcher(env, root):
    tmp = os.path.join(root, "tmp")
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    env = dict(env, TMPDIR=tmp)
    log = os.path.join(tmp, "aa_updateself_苇舟zor_log.txt")
    start = time.monotonic()
    p = subprocess.Popen([os.path.join(root, "app", "quorvane")], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        while "timer check stop" not in bench_desk.open_text(log):
            if time.monotonic() - start > 60:
                raise RuntimeError("launcher never showed the portal")
            time.sleep(0.05)
        wait_until(start + wait)
        shown = core_percent(p.pid, window, "launcher on the portal")
        subprocess.run(["xdotool", "key", "F9"], env=env, check=True)
        time.sleep(1)
        hidden = core_percent(p.pid, window, "launcher hidden (F9)")
        return shown, hidden
    finally:
        os.killpg(p.pid, 9)
        p.wait()
        stop_helpers_under(root)


def run_bare(env, url, disk_profile):
    start = time.monotonic()
    args = [os.path.join(bin_dir, "bare_webview")] + (["--disk-profile"] if disk_profile else []) + [url]
    label = "bare view, profile on disk" if disk_profile else "bare view"
    p = subprocess.Popen(args, env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        if not p.stdout.readline().startswith("loaded"):
            raise RuntimeError("peer failed")
        wait_until(start + wait)
        shown = core_percent(p.pid, window, label)
        p.stdin.write("hide\n")
        p.stdin.flush()
        time.sleep(1)
        hidden = core_percent(p.pid, window, label + " hidden")
        return shown, hidden
    finally:
        os.killpg(p.pid, 9)
        p.wait()


def main():
    root = tempfile.mkdtemp(prefix="quorvane-idle-")
    os.makedirs(os.path.join(root, "app"))
    os.makedirs(os.path.join(root, "home"))
    shutil.copy2(os.path.join(bin_dir, "quorvane"), os.path.join(root, "app", "quorvane"))
    # The player's files, found from the program's folder as ../share/quorvane/flashplayer.
    player = os.path.join(bin_dir, "..", "share", "quorvane", "flashplayer")
    if os.path.isdir(player):
        shutil.copytree(player, os.path.join(root, "share", "quorvane", "flashplayer"))
    env = dict(os.environ, HOME=os.path.join(root, "home"), QTWEBENGINE_DISABLE_SANDBOX="1", DISPLAY=DISPLAY)
    env.pop("QT_QPA_PLATFORM", None)
    xvfb, demo = bench_desk.start_display_and_demo(bin_dir, os.path.join(root, "app", "quorvane"), DISPLAY, PORT)
    try:
        url = f"http://127.0.0.1:{PORT}/micro"
        shown, hidden, bare, bare_hidden, disk, disk_hidden = [], [], [], [], [], []
        for _ in range(rounds):
            s, h = run_launcher(env, root)
            shown.append(s)
            hidden.append(h)
            bs, bh = run_bare(env, url, False)
            bare.append(bs)
            bare_hidden.append(bh)
            ds, dh = run_bare(env, url, True)
            disk.append(ds)
            disk_hidden.append(dh)
        ms, mh = statistics.median(shown), statistics.median(hidden)
        mb, mbh = statistics.median(bare), statistics.median(bare_hidden)
        md, mdh = statistics.median(disk), statistics.median(disk_hidden)
        fmt = lambda xs: [round(x, 2) for x in xs]
        print(f"idle CPU over {window:.0f} s, {wait:.0f} s after start, percent of one core, medians of {rounds}")
        print(f"launcher on the portal:  {ms:.2f} %  {fmt(shown)}")
        print(f"launcher hidden (F9):    {mh:.2f} %  {fmt(hidden)}")
        print(f"bare QWebEngineView:     {mb:.2f} %  {fmt(bare)}")
        print(f"bare view hidden:        {mbh:.2f} %  {fmt(bare_hidden)}")
        print(f"bare view, disk profile: {md:.2f} %  {fmt(disk)}")
        print(f"the same hidden:         {mdh:.2f} %  {fmt(disk_hidden)}")
        print(f"ratio portal/bare {ms/mb:.2f}, hidden/bare {mh/mb:.2f}, "
              f"hidden/bare hidden {mh/mbh:.2f}   goal <= 2")
        print(f"against the bare view with a disk profile: portal {ms/md:.2f}, hidden {mh/mdh:.2f}, "
              f"hidden/shown {mh/md:.2f}")
    finally:
        bench_desk.stop(demo, xvfb)
        shutil.rmtree(root, ignore_errors=True)


main()
