#!/usr/bin/env python3
"""Memory of the launcher's process tree with the demo game's movie playing, against a bare
QWebEngineView playing the same movie with the same player, in one run on one virtual display.

Launcher: an operator configuration sends the portal straight into zone 7 (the demo portal's
"autologin"); once the hand-off is logged and the movie has connected to the resource helper,
SETTLE s later the proportional set size (Pss of /proc/<pid>/smaps_rollup, so the engine's
processes sharing its libraries count them once) of the launcher with every descendant (its
browser-engine processes and the resource helper) is sampled five times a second apart.
Peer: bare_webview (the idle and start-up benchmarks' peer) on the same game page, served
through a small local proxy that puts the bundled player into the page's head with a plain
<script>, as a site would; once the movie has called the page, the same SETTLE after the
page's load, the same samples. (The peer's movie finds no helper: its socket fails.)
Figures are medians over the samples, then over the rounds; RSS is printed beside them.

Usage: movie_memory_bench.py BIN_DIR [rounds] [settle seconds]
"""
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import bench_desk
from proc_tree import stop_helpers_under, tree_pids, tree_pss_kb, tree_rss_kb, tree_smaps_kb

bin_dir = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
settle = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
PORT = 18080
DISPLAY = ":77"
DEMO = f"http://127.0.0.1:{PORT}"
GAME = "/game/zor_game.html?zoneid=7&uid=bench"
HELPER_PORT = 8485
# The launcher's player settings, as far as a page without the launcher can have them.
PLAYER_CONFIG = ("{polyfills:true,autoplay:'on',unmuteOverlay:'hidden',splashScreen:false,"
                 "warnOnUnsupportedContent:false,showSwfDownload:false,openUrlMode:'allow',"
                 "allowNetworking:'all',letterbox:'on',logLevel:'error'}")
CONFIG_INI = ("[setup]\r\npmver=2015003061214\r\n"
              f"pm_1={DEMO}/micro?autologin=7&player=bench\r\nrun_1=1\r\n")


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(what)
        time.sleep(0.1)


def helper_connected(pid):
    """Whether a process of the tree holds an established connection to the helper's port (the
    movie's socket, carried over the player's WebSocket)."""
    inodes = set()
    for p in tree_pids(pid):
        try:
            for fd in os.listdir(f"/proc/{p}/fd"):
                link = os.readlink(f"/proc/{p}/fd/{fd}")
                if link.startswith("socket:["):
                    inodes.add(link[8:-1])
        except OSError:
            pass
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            remote_port = int(fields[2].split(":")[1], 16)
            if remote_port == HELPER_PORT and fields[3] == "01" and fields[9] in inodes:
                return True
    return False


def sample(pid):
    """Medians of five samples a second apart: Pss, RSS and private (USS) kB of the tree."""
    pss, rss, uss = [], [], []
    for _ in range(5):
        pss.append(tree_pss_kb(pid))
        rss.append(tree_rss_kb(pid))
        uss.append(tree_smaps_kb(pid, ("Private_Clean:", "Private_Dirty:")))
        time.sleep(1)
    return statistics.median(pss), statistics.median(rss), statistics.median(uss)


def run_launcher(env, root, game_dir):
    tmp = os.path.join(root, "tmp")
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    env = dict(env, TMPDIR=tmp)
    log = os.path.join(tmp, "aa_updateself_苇舟zor_log.txt")
    with open(os.path.join(game_dir, "苇舟_pm_config.ini"), "w", encoding="utf-8") as f:
        f.write(CONFIG_INI)
    p = subprocess.Popen([os.path.join(root, "app", "quorvane")], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        wait_for(lambda: "fix login stop jumpurl:" in bench_desk.open_text(log), 60, "the portal never handed off")
        handed_off = time.monotonic()
        wait_for(lambda: helper_connected(p.pid), 60, "the movie never connected to the helper")
        time.sleep(max(0.0, handed_off + settle - time.monotonic()))
        return sample(p.pid)
    finally:
        os.killpg(p.pid, 9)
        p.wait()
        stop_helpers_under(root)


# The movie calls the page's quorvaneMovieReady once it runs: the peer's page tells the proxy.
MOVIE_READY_HOOK = ("<script>(function(){var f;Object.defineProperty(window,'quorvaneMovieReady',{configurable:true,"
                    "get:function(){return f;},set:function(g){f=function(){fetch('/movie-ready');"
                    "return g.apply(this,arguments);};}});})();</script>")


class PlayerProxy(http.server.BaseHTTPRequestHandler):
    """The demo site as a site that carries the player itself: the game page with the player's
    <script> in its head, the player's files, everything else from the demo server."""
    player_dir = ""
    movie_ready = threading.Event()

    def do_GET(self):
        if self.path == "/movie-ready":
            PlayerProxy.movie_ready.set()
            return self.answer(b"", "text/plain")
        if self.path.startswith("/flashplayer/"):
            name = os.path.basename(self.path.split("?")[0])
            try:
                with open(os.path.join(self.player_dir, name), "rb") as f:
                    body = f.read()
            except OSError:
                self.send_error(404)
                return
            kind = "application/wasm" if name.endswith(".wasm") else "text/javascript"
            return self.answer(body, kind)
        try:
            with urllib.request.urlopen(DEMO + self.path) as r:
                body, kind = r.read(), r.headers.get("Content-Type", "text/html")
        except OSError:
            self.send_error(502)
            return
        if self.path.startswith("/game/zor_game.html"):
            head = (f"<head>{MOVIE_READY_HOOK}<script>window.RufflePlayer={{config:{PLAYER_CONFIG}}};</script>"
                    "<script src=\"/flashplayer/ruffle.js\"></script>")
            body = body.decode("utf-8").replace("<head>", head, 1).encode("utf-8")
        self.answer(body, kind)

    def answer(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def run_bare(env, url):
    PlayerProxy.movie_ready.clear()
    start = time.monotonic()
    p = subprocess.Popen([os.path.join(bin_dir, "bare_webview"), url, "1024x768"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        if not p.stdout.readline().startswith("loaded 1"):
            raise RuntimeError("peer failed")
        if not PlayerProxy.movie_ready.wait(60):
            raise RuntimeError("the peer's movie never ran")
        time.sleep(max(0.0, start + settle - time.monotonic()))
        return sample(p.pid)
    finally:
        os.killpg(p.pid, 9)
        p.wait()


def main():
    root = tempfile.mkdtemp(prefix="quorvane-moviemem-")
    home = os.path.join(root, "home")
    game_dir = os.path.join(home, "vamogame", "zor")
    os.makedirs(os.path.join(root, "app"))
    os.makedirs(game_dir)
    shutil.copy2(os.path.join(bin_dir, "quorvane"), os.path.join(root, "app", "quorvane"))
    player = os.path.join(bin_dir, "..", "share", "quorvane", "flashplayer")
    if not os.path.isfile(os.path.join(player, "ruffle.js")):
        sys.exit(f"no player at {player}")
    shutil.copytree(player, os.path.join(root, "share", "quorvane", "flashplayer"))
    PlayerProxy.player_dir = player
    proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PlayerProxy)
    threading.Thread(target=proxy.serve_forever, daemon=True).start()
    env = dict(os.environ, HOME=home, QTWEBENGINE_DISABLE_SANDBOX="1", DISPLAY=DISPLAY,
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    env.pop("QT_QPA_PLATFORM", None)
    xvfb, demo = bench_desk.start_display_and_demo(bin_dir, os.path.join(root, "app", "quorvane"), DISPLAY, PORT)
    try:
        url = f"http://127.0.0.1:{proxy.server_address[1]}{GAME}"
        ours, bare = [], []
        for _ in range(rounds):
            ours.append(run_launcher(env, root, game_dir))
            bare.append(run_bare(env, url))
        mib = lambda kb: kb / 1024
        lp, lr, lu = (statistics.median(x[i] for x in ours) for i in range(3))
        bp, br, bu = (statistics.median(x[i] for x in bare) for i in range(3))
        print(f"memory with the movie playing, {settle:.0f} s after the page, medians of {rounds} rounds x 5 samples")
        print(f"launcher tree: Pss {mib(lp):.1f} MiB, RSS {mib(lr):.1f} MiB, private {mib(lu):.1f} MiB"
              f"   Pss {[round(mib(x[0]), 1) for x in ours]}")
        print(f"bare view:     Pss {mib(bp):.1f} MiB, RSS {mib(br):.1f} MiB, private {mib(bu):.1f} MiB"
              f"   Pss {[round(mib(x[0]), 1) for x in bare]}")
        print(f"ratio Pss {lp/bp:.3f} (goal <= 1.10), RSS {lr/br:.3f}, private {lu/bu:.3f}")
    finally:
        proxy.shutdown()
        bench_desk.stop(demo, xvfb)
        shutil.rmtree(root, ignore_errors=True)


main()
