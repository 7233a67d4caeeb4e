#!/usr/bin/env python3
"""N simulated launchers' check-and-poll traffic against Debian's nginx serving one published
release tree (loopback only, bounded in launchers, requests and time). Reports the requests and bytes
each launcher costs the operator per day and their extrapolation to a number of players.

Each simulated launcher goes through one day as the programs do:
  - per launcher start: the update check (manifest, conditional on the kept answer; its signature
    only when the manifest changed) and the helper's version list (conditional likewise);
  - per game session: the client updater's platform data (whole: it carries the player's signed
    session, which the updater never keeps) and version file (conditional on the kept answer, though
    its address carries a time stamp; its signature only when the version file changed).
The first start of the day is taken as a launcher's first ever (nothing kept), the pessimistic case;
with --steady every launcher has started and played once before the day (its validators kept), the
usual day.

Usage: poll_load.py --bin BUILD/bin [--launchers 200] [--starts 4] [--sessions 4] [--players 1000000]
                    [--seconds 60] [--unconditional] [--steady]
(--unconditional polls as the programs did before they kept validators: the peer.)
"""
import argparse
import http.client
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

# Started as root, nginx hands its workers to an unprivileged user, who cannot read the tree in
# a private temporary folder: keep them as the user who started it.
WORKER_USER = "user root root;\n" if os.geteuid() == 0 else ""

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def publish(work, bin_dir, base):
    inputs = os.path.join(work, "in")
    os.makedirs(os.path.join(inputs, "client"))
    os.makedirs(os.path.join(inputs, "resources", "ui"))
    program = os.path.join(inputs, "quorvane-2.0.0")
    with open(program, "wb") as f:
        f.write(os.urandom(8 << 20))
    with open(os.path.join(inputs, "client", "Rwp Client.exe"), "wb") as f:
        f.write(os.urandom(1 << 20))
    with open(os.path.join(inputs, "client", "gameroot.swf"), "wb") as f:
        f.write(os.urandom(1 << 20))
    # A version list of a realistic size: a few thousand resources.
    for i in range(3000):
        with open(os.path.join(inputs, "resources", "ui", f"r{i}.bin"), "wb") as f:
            f.write(i.to_bytes(4, "little"))
    key = os.path.join(work, "key.pem")
    shutil.copyfile(os.path.join(SOURCE, "demo", "demo-only-signing-key", "DEMO_ONLY_private_key.pem"), key)
    os.chmod(key, 0o600)
    site = os.path.join(work, "site")
    subprocess.run([os.path.join(bin_dir, "quorvane-publish"), "site", "--base-url", base, "--program", program,
                    "--version", "2.0.0", "--client-dir", os.path.join(inputs, "client"), "--agent", "demo",
                    "--wgver", "7", "--resources", os.path.join(inputs, "resources"), "--key", key,
                    "--out", site], check=True)
    return site


def start_nginx(work, port, site):
    d = os.path.join(work, "nginx")
    os.makedirs(os.path.join(d, "tmp"))
    with open(os.path.join(SOURCE, "packaging", "nginx", "quorvane-site.conf")) as f:
        block = f.read().replace("listen 80;", f"listen 127.0.0.1:{port};").replace(
            "root /srv/quorvane/site;", f"root {site};")
    with open(os.path.join(d, "site.conf"), "w") as f:
        f.write(block)
    with open(os.path.join(d, "nginx.conf"), "w") as f:
        f.write(f"""{WORKER_USER}worker_processes 1;
daemon off;
pid {d}/nginx.pid;
error_log {d}/error.log;
events {{ worker_connections 1024; }}
http {{
  log_format load '$status $bytes_sent $request_length $uri';
  access_log {d}/access.log load;
  client_body_temp_path {d}/tmp;
  proxy_temp_path {d}/tmp;
  fastcgi_temp_path {d}/tmp;
  uwsgi_temp_path {d}/tmp;
  scgi_temp_path {d}/tmp;
  include {d}/site.conf;
}}
""")
    process = subprocess.Popen([shutil.which("nginx") or "/usr/sbin/nginx", "-p", d, "-c",
                                os.path.join(d, "nginx.conf")], stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            break
        except OSError:
            time.sleep(0.05)
    return process, os.path.join(d, "access.log")


class Launcher:
    """One player's programs: the validators they keep between starts."""

    def __init__(self, port, conditional=True):
        self.port = port
        self.conditional = conditional
        self.manifest = {}
        self.helper_list = {}
        self.version_file = {}

    def get(self, path, headers):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        connection.request("GET", path, headers=dict(headers, **{"User-Agent": "Mozilla/5.0 (compatible; Quorvane)"}))
        answer = connection.getresponse()
        body = answer.read()
        connection.close()
        return answer.status, answer.getheader("ETag"), answer.getheader("Last-Modified"), body

    def conditions(self, kept):
        headers = {}
        if not self.conditional:
            return headers
        if kept.get("etag"):
            headers["If-None-Match"] = kept["etag"]
        if kept.get("modified"):
            headers["If-Modified-Since"] = kept["modified"]
        return headers

    def start(self):
        stamp = f"{int(time.monotonic() * 1000)}_{random.randrange(2147483647)}"
        status, etag, modified, _ = self.get(f"/launcher/loginver.html?cldver={stamp}",
                                             self.conditions(self.manifest))
        if status == 200:
            self.get(f"/launcher/loginver.html.sig?cldver={stamp}", {})
            self.manifest = {"etag": etag, "modified": modified}
        status, etag, modified, _ = self.get("/resources/updatelist.dat", dict(
            self.conditions(self.helper_list), **{"Cache-Control": "no-store, no-cache", "Pragma": "no-cache"}))
        if status == 200:
            self.helper_list = {"etag": etag, "modified": modified}

    def session(self):
        stamp = str(int(time.time() * 1000))
        self.get(f"/client/platform.json?version={stamp}", {})
        status, etag, modified, _ = self.get(f"/client/wd7/update.ver?version={stamp}",
                                             self.conditions(self.version_file))
        if status == 200:
            self.get(f"/client/wd7/update.ver.sig?version={stamp}", {})
            self.version_file = {"etag": etag, "modified": modified}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--launchers", type=int, default=200)
    parser.add_argument("--starts", type=int, default=4, help="launcher starts per player per day")
    parser.add_argument("--sessions", type=int, default=4, help="game sessions per player per day")
    parser.add_argument("--players", type=int, default=1000000)
    parser.add_argument("--seconds", type=float, default=60, help="upper bound of the run")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--steady", action="store_true",
                        help="every launcher started once before the measured day")
    parser.add_argument("--unconditional", action="store_true",
                        help="poll as before validators were kept: every answer whole (the peer)")
    args = parser.parse_args()
    args.launchers = max(1, min(args.launchers, 5000))

    work = tempfile.mkdtemp(prefix="quorvane-poll-load-")
    os.chmod(work, 0o755)
    port = free_port()
    nginx = None
    try:
        site = publish(work, args.bin, f"http://127.0.0.1:{port}")
        nginx, access = start_nginx(work, port, site)
        launchers = [Launcher(port, not args.unconditional) for _ in range(args.launchers)]
        skipped = 0
        if args.steady:
            for launcher in launchers:
                launcher.start()
                launcher.session()
            time.sleep(0.2)
            skipped = sum(1 for line in open(access) if line.strip())
        work_items = [(l, "start") for l in launchers for _ in range(args.starts)] + \
                     [(l, "session") for l in launchers for _ in range(args.sessions)]
        random.shuffle(work_items)
        # Each launcher's own steps stay in order: its starts come before the shuffle decides others.
        queue_lock = threading.Lock()
        deadline = time.monotonic() + args.seconds
        done = [0]

        def worker():
            while time.monotonic() < deadline:
                with queue_lock:
                    if not work_items:
                        return
                    launcher, what = work_items.pop()
                getattr(launcher, what)()
                with queue_lock:
                    done[0] += 1

        began = time.monotonic()
        threads = [threading.Thread(target=worker) for _ in range(args.threads)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.monotonic() - began
        time.sleep(0.2)
        rows = [line.split() for line in open(access) if line.strip()][skipped:]
    finally:
        if nginx:
            nginx.send_signal(signal.SIGQUIT)
            nginx.wait(10)
        shutil.rmtree(work, ignore_errors=True)

    planned = args.launchers * (args.starts + args.sessions)
    complete = done[0] == planned
    requests = len(rows)
    sent = sum(int(r[1]) for r in rows)
    received = sum(int(r[2]) for r in rows)
    by_status = {}
    for r in rows:
        by_status[r[0]] = by_status.get(r[0], 0) + 1
    per_launcher_requests = requests / args.launchers
    per_launcher_bytes = sent / args.launchers
    result = {
        "launchers": args.launchers,
        "polling": "unconditional" if args.unconditional else "conditional",
        "day": "steady (started before)" if args.steady else "first (nothing kept)",
        "starts_per_day": args.starts,
        "sessions_per_day": args.sessions,
        "steps_done": done[0],
        "steps_planned": planned,
        "complete": complete,
        "seconds": round(elapsed, 2),
        "requests": requests,
        "requests_per_second": round(requests / elapsed, 1) if elapsed else None,
        "by_status": by_status,
        "requests_per_launcher_per_day": round(per_launcher_requests, 2),
        "bytes_sent_per_launcher_per_day": round(per_launcher_bytes),
        "bytes_received_per_launcher_per_day": round(received / args.launchers),
        "players": args.players,
        "requests_per_day_for_players": round(per_launcher_requests * args.players),
        "gib_sent_per_day_for_players": round(per_launcher_bytes * args.players / (1 << 30), 2),
        "mean_requests_per_second_for_players": round(per_launcher_requests * args.players / 86400, 1),
    }
    print(json.dumps(result, indent=2))
    return 0 if complete else 1


if __name__ == "__main__":
    sys.exit(main())
