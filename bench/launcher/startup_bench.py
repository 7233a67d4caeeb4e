#!/usr/bin/env python3
"""Start-up of the launcher against a bare QWebEngineView loading the same portal page.

Launcher: time from process start to the load watch's "timer check stop" log line, and the
resident memory of the launcher with its browser-engine children at that moment.
Peer: time from process start to loadFinished of the same page, and its memory likewise.
Both run alternately on one virtual display against the demo server, in the same run.

First window: process start to the first top-level window mapped and painted (the launcher's
skinned background, the bare view's empty window), measured by first_window_probe.

Usage: startup_bench.py BIN_DIR [rounds]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from proc_tree import stop_helpers_under, tree_rss_kb

bin_dir = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
PORT = 18080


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
        while time.monotonic() - start < 60:
            try:
                if "timer check stop" in open(log, encoding="utf-8", errors="replace").read():
                    elapsed = time.monotonic() - start
                    return elapsed, tree_rss_kb(p.pid)
            except OSError:
                pass
            time.sleep(0.005)
        raise RuntimeError("launcher never showed the page")
    finally:
        os.killpg(p.pid, 9)
        p.wait()
        stop_helpers_under(root)


def run_bare(env, url):
    start = time.monotonic()
    p = subprocess.Popen([os.path.join(bin_dir, "bare_webview"), url], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        line = p.stdout.readline()
        elapsed = time.monotonic() - start
        if not line.startswith("loaded"):
            raise RuntimeError("peer failed")
        return elapsed, tree_rss_kb(p.pid)
    finally:
        os.killpg(p.pid, 9)
        p.wait()


def first_window(env, argv):
    out = subprocess.run([os.path.join(bin_dir, "first_window_probe")] + argv, env=env,
                         capture_output=True, text=True, timeout=60)
    fields = out.stdout.split()
    if len(fields) != 2:
        raise RuntimeError(f"probe failed ({out.returncode}): {' '.join(argv)}\n{out.stderr[-2000:]}")
    mapped, painted = (float(x) for x in fields)
    if painted < 0:
        raise RuntimeError("no painted window: " + " ".join(argv))
    return painted / 1000.0


def main():
    root = tempfile.mkdtemp(prefix="quorvane-bench-")
    os.makedirs(os.path.join(root, "app"))
    os.makedirs(os.path.join(root, "home"))
    shutil.copy2(os.path.join(bin_dir, "quorvane"), os.path.join(root, "app", "quorvane"))
    env = dict(os.environ, HOME=os.path.join(root, "home"), QTWEBENGINE_DISABLE_SANDBOX="1")
    env.pop("QT_QPA_PLATFORM", None)
    xvfb = subprocess.Popen(["Xvfb", ":77", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
                            stderr=subprocess.DEVNULL)
    env["DISPLAY"] = ":77"
    demo = subprocess.Popen([os.path.join(bin_dir, "quorvane-demo-server"), "--port", str(PORT), "--launcher",
                             os.path.join(root, "app", "quorvane")], stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        url = f"http://127.0.0.1:{PORT}/micro"
        run_launcher(env, root), run_bare(env, url)  # warm the disk cache
        lt, lm, bt, bm = [], [], [], []
        for _ in range(rounds):
            t, m = run_launcher(env, root)
            lt.append(t)
            lm.append(m)
            t, m = run_bare(env, url)
            bt.append(t)
            bm.append(m)
        lf, bf = [], []
        for _ in range(rounds):
            tmp = os.path.join(root, "tmp")
            shutil.rmtree(tmp, ignore_errors=True)
            os.makedirs(tmp)
            lf.append(first_window(dict(env, TMPDIR=tmp), [os.path.join(root, "app", "quorvane")]))
            stop_helpers_under(root)
            bf.append(first_window(env, [os.path.join(bin_dir, "bare_webview"), url]))
        mt, mb = statistics.median(lt), statistics.median(bt)
        ml, mbm = statistics.median(lm), statistics.median(bm)
        print(f"launcher start to 'timer check stop': median {mt*1000:.0f} ms  {[round(x*1000) for x in lt]}")
        print(f"bare QWebEngineView start to loaded:  median {mb*1000:.0f} ms  {[round(x*1000) for x in bt]}")
        print(f"time ratio (launcher / bare): {mt/mb:.3f}   goal <= 1.15")
        print(f"memory launcher {ml/1024:.1f} MiB, bare {mbm/1024:.1f} MiB, ratio {ml/mbm:.3f}   goal <= 1.10")
        fl, fb = statistics.median(lf), statistics.median(bf)
        print(f"launcher first window (background) painted: median {fl*1000:.0f} ms  {[round(x*1000) for x in lf]}")
        print(f"bare QWebEngineView first window painted:   median {fb*1000:.0f} ms  {[round(x*1000) for x in bf]}")
        print(f"first-window ratio (launcher / bare): {fl/fb:.3f}   goal <= 0.5")
    finally:
        demo.terminate()
        xvfb.terminate()
        shutil.rmtree(root, ignore_errors=True)


main()
