#!/usr/bin/env python3
"""The launcher started and ended many times in a row on one display with one home folder, as
a player who logs out, crashes or is killed does: every start must show its background and its
portal, and every end must be the kill's, never a crash or a quiet exit of its own.

Usage: start_stress_test.py [--starts N] [openbox|none]
The short form (the default, 10 starts) runs with the tests; the long form is --starts 200.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

from desk import Checks, Desk, background_window, wait_for

# A log-out ends the session's programs with SIGTERM; a crash of the desktop or a user's kill
# with SIGKILL. Every fourth start ends the gentle way.
TERM_EVERY = 4


def kernel_crash_lines():
    """The kernel's lines about crashed processes, where the kernel log is readable here."""
    r = subprocess.run(["dmesg"], capture_output=True, text=True)
    if r.returncode != 0:
        return None
    return [l for l in r.stdout.splitlines() if "quorvane" in l and ("segfault" in l or "trap" in l)]


def one_start(desk, number, signal_to_send, report):
    offset = len(desk.log())
    stderr_path = os.path.join(desk.root, f"stderr-{number}.txt")
    started = time.monotonic()
    with open(stderr_path, "w") as stderr:
        desk.quorvane = subprocess.Popen([desk.launcher], env=desk.env, cwd=desk.app, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)

    def new_log():
        return desk.log()[offset:]

    background = wait_for(lambda: not desk.launcher_running() or background_window(desk), 30, 0.02)
    background_at = time.monotonic() - started
    portal = wait_for(lambda: not desk.launcher_running() or
                      ("web window size:" in new_log() and "timer check stop" in new_log()), 60, 0.05)
    portal_at = time.monotonic() - started
    alive = desk.launcher_running()
    if alive:
        os.killpg(desk.quorvane.pid, signal_to_send)
    try:
        code = desk.quorvane.wait(20)
    except subprocess.TimeoutExpired:
        os.killpg(desk.quorvane.pid, signal.SIGKILL)
        code = desk.quorvane.wait()
    problem = None
    if not alive:
        problem = f"the launcher ended by itself with {code} before its portal showed"
    elif not background:
        problem = "no background window within 30 s"
    elif not portal:
        problem = "no portal within 60 s"
    elif code != -signal_to_send:
        problem = f"ended with {code} instead of by the signal {signal_to_send}"
    report.append((background_at, portal_at))
    if problem:
        with open(stderr_path, errors="replace") as f:
            print(f"---- start {number}: {problem}; its standard error (end) ----\n" + f.read()[-2000:])
        print("---- its diagnostic log ----\n" + new_log()[-3000:], flush=True)
    return problem


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("wm", nargs="?", default="openbox")
    args = parser.parse_args()
    checks = Checks()
    kernel_before = kernel_crash_lines()
    problems = []
    timings = []
    try:
        with Desk("starts", args.wm, checks) as desk:
            for number in range(1, args.starts + 1):
                sent = signal.SIGTERM if number % TERM_EVERY == 0 else signal.SIGKILL
                problem = one_start(desk, number, sent, timings)
                if problem:
                    problems.append(f"start {number}: {problem}")
                if number % 25 == 0:
                    print(f"{number} starts, {len(problems)} failed", flush=True)
    except Exception as e:
        problems.append(f"the run broke: {type(e).__name__}: {e}")
    kernel_after = kernel_crash_lines()
    if timings:
        bg = sorted(t[0] for t in timings)
        portal = sorted(t[1] for t in timings)
        print(f"{len(timings)} starts; background median {bg[len(bg) // 2]:.2f} s (max {bg[-1]:.2f}); "
              f"portal median {portal[len(portal) // 2]:.2f} s (max {portal[-1]:.2f})")
    if kernel_after is None:
        print("the kernel's log is not readable here")
    else:
        new = kernel_after[len(kernel_before or []):]
        print(f"kernel crash lines during the run: {len(new)}", *new, sep="\n  ")
        problems += [f"kernel: {l}" for l in new]
    for p in problems:
        checks(False, p)
    print(f"{len(problems)} problems in {args.starts} starts")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
