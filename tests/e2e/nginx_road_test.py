#!/usr/bin/env python3
"""The operator's road: one release published with `quorvane-publish site`, served by Debian's nginx
through the sample server block (packaging/nginx/quorvane-site.conf) on a free loopback port, with
nginx run as the current user from a temporary folder. Against it:

- the launcher's update check (the real update worker with the build's key): a first start killed
  mid-download, then one that asks only for the rest of the program, verifies it and reaches the
  update question; then a second start, whose unchanged manifest costs a 304 and no signature;
- the resource helper (the real zorhelper): its version list and a resource; then a second process,
  whose unchanged list costs a 304;
- the client updater (the real tzupdatezor): it fetches only the changed file through a connection
  that drops twice, resumes it from nginx, verifies it and starts the client; then a second start,
  whose unchanged version file costs a 304 and no signature (the platform data, which carries the
  player's signed session and is never kept, comes whole).

Usage: nginx_road_test.py   (QUORVANE_BIN_DIR: the build's bin folder; nginx on PATH or /usr/sbin)
"""
import glob
import json
import os
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

# Started as root, nginx hands its workers to an unprivileged user, who cannot read the tree in
# a private temporary folder: keep them as the user who started it.
WORKER_USER = "user root root;\n" if os.geteuid() == 0 else ""

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BIN = os.environ.get("QUORVANE_BIN_DIR", os.path.join(SOURCE, "build", "bin"))

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None


def nginx_binary():
    return shutil.which("nginx") or "/usr/sbin/nginx"


class Nginx:
    """Debian's nginx with its own prefix, configuration, pid, logs and temporary paths."""

    def __init__(self, work, port, site):
        self.dir = os.path.join(work, "nginx")
        os.makedirs(os.path.join(self.dir, "tmp"))
        self.access = os.path.join(self.dir, "access.log")
        with open(os.path.join(SOURCE, "packaging", "nginx", "quorvane-site.conf")) as f:
            block = f.read()
        block = block.replace("listen 80;", f"listen 127.0.0.1:{port};")
        block = block.replace("root /srv/quorvane/site;", f"root {site};")
        with open(os.path.join(self.dir, "site.conf"), "w") as f:
            f.write(block)
        d = self.dir
        with open(os.path.join(d, "nginx.conf"), "w") as f:
            f.write(f"""{WORKER_USER}worker_processes 1;
daemon off;
pid {d}/nginx.pid;
error_log {d}/error.log;
events {{ worker_connections 256; }}
http {{
  log_format road escape=json '{{"method":"$request_method","uri":"$uri","status":$status,'
                               '"bytes":$body_bytes_sent,"range":"$http_range",'
                               '"if_none_match":"$http_if_none_match","type":"$sent_http_content_type",'
                               '"cache":"$sent_http_cache_control","etag":"$sent_http_etag"}}';
  access_log {self.access} road;
  client_body_temp_path {d}/tmp;
  proxy_temp_path {d}/tmp;
  fastcgi_temp_path {d}/tmp;
  uwsgi_temp_path {d}/tmp;
  scgi_temp_path {d}/tmp;
  include {d}/site.conf;
}}
""")
        self.process = subprocess.Popen([nginx_binary(), "-p", d, "-c", os.path.join(d, "nginx.conf")],
                                        stderr=subprocess.DEVNULL)
        self.port = port

    def ready(self):
        def answers():
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return True
            except OSError:
                return False
        return wait_for(answers, 10)

    def entries(self):
        if not os.path.exists(self.access):
            return []
        with open(self.access) as f:
            return [json.loads(line) for line in f if line.strip()]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class CuttingProxy:
    """A loopback proxy in front of nginx (the address the release is published at) that drops the
    connection of the first answers to the client's files after a set number of bytes: the bad
    network a resumed download meets. Everything else passes unchanged."""

    def __init__(self, upstream_port, cuts):
        self.upstream = upstream_port
        self.cuts = list(cuts)
        self.stalls = {}  # request path: body bytes after which the next answer goes silent
        self.stalled_bytes = {}  # request path: body bytes handed to the client
        self.lock = threading.Lock()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.file_bytes = 0  # body bytes of the client's files handed to the client
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.relay, args=(client,), daemon=True).start()

    def relay(self, client):
        with client, socket.create_connection(("127.0.0.1", self.upstream)) as server:
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = client.recv(65536)
                if not chunk:
                    return
                request += chunk
            # One answer per connection: nginx closes it when the answer is out.
            head, rest = request.split(b"\r\n\r\n", 1)
            lines = [l for l in head.split(b"\r\n") if not l.lower().startswith(b"connection:")]
            server.sendall(b"\r\n".join(lines) + b"\r\nConnection: close\r\n\r\n" + rest)
            line = request.split(b"\r\n", 1)[0]
            target = line.split(b" ")[1].split(b"?")[0].decode() if line.count(b" ") >= 2 else ""
            watched = target in self.stalled_bytes
            # The listings of the client's folder (its version file, its release listing) are no
            # file of the client's.
            is_file = (b"/wd" in line and b"update.ver" not in line and b"release.ini" not in line) or watched
            limit = None
            stall = False
            if watched:
                with self.lock:
                    limit = self.stalls.pop(target, None)
                    stall = limit is not None
            elif is_file:
                with self.lock:
                    limit = self.cuts.pop(0) if self.cuts else None
            sent = 0
            head_done = False
            buffered = b""
            while True:
                chunk = server.recv(65536)
                if not chunk:
                    return
                if is_file and not head_done:
                    buffered += chunk
                    if b"\r\n\r\n" not in buffered:
                        continue
                    head, body = buffered.split(b"\r\n\r\n", 1)
                    client.sendall(head + b"\r\n\r\n")
                    head_done = True
                    chunk = body
                if limit is not None:
                    chunk = chunk[:max(0, limit - sent)]
                client.sendall(chunk)
                sent += len(chunk)
                if is_file:
                    with self.lock:
                        if watched:
                            self.stalled_bytes[target] += len(chunk)
                        else:
                            self.file_bytes += len(chunk)
                if limit is not None and sent >= limit:
                    # Silent until the client goes (a read then ends), or the connection drops.
                    while stall and not self.stopping:
                        readable, _, _ = select.select([client], [], [], 0.05)
                        if readable and not client.recv(65536):
                            break
                    return

    def stall(self, path, after):
        """The next answer for `path` sends `after` bytes of its body, then nothing more."""
        with self.lock:
            self.stalls[path] = after
            self.stalled_bytes.setdefault(path, 0)

    def stop(self):
        self.stopping = True
        self.listener.close()


def publish_site(work, base):
    inputs = os.path.join(work, "in")
    client = os.path.join(inputs, "client")
    resources = os.path.join(inputs, "resources")
    os.makedirs(client)
    os.makedirs(os.path.join(resources, "ui"))
    program = os.path.join(inputs, "quorvane-99.0.0")
    with open(program, "wb") as f:
        f.write(os.urandom(3 << 20))
    marker = os.path.join(work, "client-started")
    with open(os.path.join(client, "Rwp Client.exe"), "w") as f:
        f.write(f'#!/bin/sh\necho "$@" > "{marker}"\n')
    movie = os.urandom(6 << 20)
    with open(os.path.join(client, "gameroot.swf"), "wb") as f:
        f.write(movie)
    with open(os.path.join(resources, "ui", "panel.swf"), "wb") as f:
        f.write(os.urandom(200000))
    with open(os.path.join(resources, "words.txt"), "w") as f:
        f.write("hello from the content server\n")
    key = os.path.join(work, "release-key.pem")
    shutil.copyfile(os.path.join(SOURCE, "demo", "demo-only-signing-key", "DEMO_ONLY_private_key.pem"), key)
    os.chmod(key, 0o600)
    site = os.path.join(work, "site")
    command = [os.path.join(BIN, "quorvane-publish"), "site", "--base-url", base, "--program", program,
               "--version", "99.0.0", "--client-dir", client, "--agent", "demo", "--wgver", "7",
               "--resources", resources, "--key", key, "--out", site]
    done = subprocess.run(command, capture_output=True, text=True)
    check(done.returncode == 0, "quorvane-publish site writes the release tree: " + done.stderr.strip())
    return site, program, client, marker


def launcher_road(work, base, nginx, proxy, program):
    tmp = os.path.join(work, "launcher", "tmp")
    home = os.path.join(work, "launcher", "home")
    os.makedirs(tmp)
    os.makedirs(home)
    env = dict(os.environ, TMPDIR=tmp + "/", HOME=home)
    env.pop("XDG_STATE_HOME", None)
    env.pop("XDG_CONFIG_HOME", None)
    url = base + "/launcher/loginver.html?cldver=1_2"

    def run_check(what):
        before = len(nginx.entries())
        done = subprocess.run([os.path.join(BIN, "update_check_probe"), url], env=env, capture_output=True,
                              text=True, timeout=120)
        lines = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
        check(done.returncode == 0 and lines.get("state", "").startswith("7:"),
              f"{what}: the check ends at the update question: {done.stdout.strip()} {done.stderr.strip()}")
        return lines, nginx.entries()[before:]

    # A first start killed mid-download: what reached its partial file stays, and the next start
    # asks nginx for the rest only, on the condition that the program is still the one begun.
    program_path = "/launcher/quorvane-99.0.0"
    with open(program, "rb") as f:
        expected = f.read()
    proxy.stall(program_path, len(expected) * 5 // 6)
    killed = subprocess.Popen([os.path.join(BIN, "update_check_probe"), url], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    parts = lambda: glob.glob(os.path.join(tmp, "update-download", "*.part"))
    try:
        # The partial file takes what arrived up to 2 MiB at a time; then the answer stalls.
        begun = wait_for(lambda: parts() and os.path.getsize(parts()[0]) > 0 and
                         proxy.stalled_bytes[program_path] == len(expected) * 5 // 6, 60)
        check(begun is not None, f"the download went to a partial file in the private folder: {parts()}")
    finally:
        killed.kill()
        killed.wait()
    folder = os.path.join(tmp, "update-download")
    check(os.path.isdir(folder) and stat.S_IMODE(os.stat(folder).st_mode) == 0o700 and
          all(stat.S_IMODE(os.stat(p).st_mode) == 0o600 for p in parts()),
          "the partial file and its folder are the user's alone")
    kept = os.path.getsize(parts()[0]) if parts() else 0

    lines, seen = run_check("first start")
    saved = lines.get("saved", "")
    check(os.path.exists(saved) and open(saved, "rb").read() == expected,
          "the signed program was downloaded whole and saved")
    uris = [(e["uri"], e["status"]) for e in seen]
    check(("/launcher/loginver.html", 200) in uris and ("/launcher/loginver.html.sig", 200) in uris and
          ("/launcher/quorvane-99.0.0", 206) in uris and ("/launcher/quorvane-99.0.0.sig", 200) in uris,
          f"manifest, the rest of the program and both signatures came from nginx: {uris}")
    rest = [e for e in seen if e["uri"] == program_path]
    check(len(rest) == 1 and rest[0]["status"] == 206 and rest[0]["range"] == f"bytes={kept}-",
          f"the start after the kill asked for the rest of the program only: {rest}, {kept} bytes kept")
    fetched = proxy.stalled_bytes[program_path]
    check(fetched <= len(expected) + (2 << 20),
          f"the program cost {fetched} bytes over both starts: the file ({len(expected)}) and at most the "
          f"2 MiB the killed start had not written yet")
    left = os.listdir(folder) if os.path.isdir(folder) else []
    check(left == [], f"nothing is left in the download folder: {left}")
    manifest = [e for e in seen if e["uri"] == "/launcher/loginver.html"]
    check(bool(manifest) and manifest[0]["etag"] != "" and manifest[0]["cache"] == "no-cache" and
          manifest[0]["type"] == "text/html",
          f"the manifest comes with a validator, revalidation and its type: {manifest}")

    lines, seen = run_check("second start")
    uris = [(e["uri"], e["status"]) for e in seen]
    manifest = [e for e in seen if e["uri"] == "/launcher/loginver.html"]
    check(len(manifest) == 1 and manifest[0]["status"] == 304 and manifest[0]["bytes"] == 0 and
          manifest[0]["if_none_match"] != "",
          f"the unchanged manifest costs one conditional request and a 304 with no body: {manifest}")
    check(not any(u == "/launcher/loginver.html.sig" for u, _ in uris),
          f"no manifest signature is fetched for an unchanged manifest: {uris}")
    check(not any(u == "/launcher/quorvane-99.0.0" for u, _ in uris),
          f"the download kept from the first start is used again: {uris}")


def frame(text):
    data = text.encode()
    return struct.pack("<I", len(data)) + data


def read_exact(sock, n):
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise ConnectionError("the helper closed the connection")
        out += chunk
    return out


def helper_road(work, base, port, nginx):
    game = os.path.join(work, "game")
    os.makedirs(game)
    helper = os.path.join(work, "zorhelper")
    shutil.copyfile(os.path.join(BIN, "zorhelper"), helper)
    os.chmod(helper, 0o755)
    log = os.path.join(game, "debugLog.txt")

    def one_process(what):
        client_port, policy_port, master_port = free_port(), free_port(), free_port()
        if os.path.exists(log):
            os.remove(log)
        before = len(nginx.entries())
        process = subprocess.Popen([helper, str(client_port), str(policy_port),
                                    f"--test-master-policy-port={master_port}",
                                    f"--content-host=127.0.0.1:{port}"], cwd=game,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def connect():
                try:
                    return socket.create_connection(("127.0.0.1", client_port), timeout=10)
                except OSError:
                    return None
            sock = wait_for(connect, 10)
            if not check(sock is not None, f"{what}: the helper listens"):
                return []
            with sock:
                sock.sendall(frame("initmd5," + base + "/resources/updatelist.dat"))
                loaded = wait_for(lambda: os.path.exists(log) and
                                  "加载md5list列表完成." in open(log, encoding="utf-8", errors="replace").read(), 20)
                check(bool(loaded), f"{what}: the helper loads its version list from nginx")
                sock.sendall(frame("getfile,ui/panel.swf," + base + "/resources/"))
                key_length = struct.unpack("<H", read_exact(sock, 2))[0]
                key = read_exact(sock, key_length).decode()
                length = struct.unpack("<I", read_exact(sock, 4))[0]
                data = read_exact(sock, length)
            with open(os.path.join(work, "in", "resources", "ui", "panel.swf"), "rb") as f:
                check(key == "ui/panel.swf" and data == f.read(), f"{what}: the helper serves the resource")
        finally:
            process.terminate()
            process.wait(10)
        return nginx.entries()[before:]

    seen = one_process("first helper")
    lists = [e for e in seen if e["uri"] == "/resources/updatelist.dat"]
    check(len(lists) == 1 and lists[0]["status"] == 200, f"the first list request fetches it whole: {lists}")
    seen = one_process("second helper")
    lists = [e for e in seen if e["uri"] == "/resources/updatelist.dat"]
    check(len(lists) == 1 and lists[0]["status"] == 304 and lists[0]["bytes"] == 0,
          f"an unchanged list costs one conditional request and a 304: {lists}")


def updater_road(work, base, nginx, proxy, client_dir, marker):
    app = os.path.join(work, "updater")
    local = os.path.join(app, "game")
    os.makedirs(local)
    shutil.copyfile(os.path.join(BIN, "tzupdatezor"), os.path.join(app, "tzupdatezor"))
    os.chmod(os.path.join(app, "tzupdatezor"), 0o755)
    # The program is current; the movie is an old one.
    shutil.copyfile(os.path.join(client_dir, "Rwp Client.exe"), os.path.join(local, "Rwp Client.exe"))
    os.chmod(os.path.join(local, "Rwp Client.exe"), 0o755)
    with open(os.path.join(local, "gameroot.swf"), "wb") as f:
        f.write(b"an older movie")
    before = len(nginx.entries())
    sent_before = proxy.file_bytes
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=os.path.join(work, "updater-home"))
    done = subprocess.run([os.path.join(app, "tzupdatezor"), base + "/client/platform.json", "", "", "", "road"],
                          env=env, capture_output=True, text=True, timeout=180)
    check(done.returncode == 0, "the client updater ends after starting the client: " + done.stderr.strip()[-400:])
    seen = nginx.entries()[before:]
    movie = [e for e in seen if e["uri"] == "/client/wd7/gameroot.swf.bin"]
    with open(os.path.join(client_dir, "gameroot.swf"), "rb") as f:
        published = f.read()
    check(os.path.exists(os.path.join(local, "gameroot.swf")) and
          open(os.path.join(local, "gameroot.swf"), "rb").read() == published,
          "the changed movie was fetched, verified and put in place")
    check(not any(e["uri"] == "/client/wd7/Rwp Client.exe" for e in seen),
          "the unchanged program is not fetched")
    ranges = [e["range"] for e in movie]
    check(len(movie) == 3 and ranges[0] == "" and ranges[1] == "bytes=1048576-" and
          ranges[2] == "bytes=3145728-" and
          all(e["status"] in (200, 206) for e in movie) and movie[1]["status"] == 206,
          f"the movie resumed from where each dropped connection stopped: {[(e['status'], e['range']) for e in movie]}")
    fetched = proxy.file_bytes - sent_before
    check(fetched <= len(published),
          f"bytes the updater fetched for the movie over three connections ({fetched}) stay "
          f"within the file ({len(published)}); nginx put {sum(e['bytes'] for e in movie)} on the wire")
    check(wait_for(lambda: os.path.exists(marker), 10) is not None, "the client was started")

    # A second start against the unchanged release: the version file costs a conditional request
    # and a 304, its signature is not asked for; the platform data comes whole, as it is never kept.
    os.remove(marker)
    before = len(nginx.entries())
    done = subprocess.run([os.path.join(app, "tzupdatezor"), base + "/client/platform.json", "", "", "", "road"],
                          env=env, capture_output=True, text=True, timeout=180)
    check(done.returncode == 0, "the second start ends after starting the client: " + done.stderr.strip()[-400:])
    seen = sorted((e["uri"], e["status"]) for e in nginx.entries()[before:])
    check(seen == [("/client/platform.json", 200), ("/client/wd7/update.ver", 304),
                   ("/launcher/keys/release.txt", 404)],
          f"an unchanged version file costs a 304, the platform data comes whole, the site's key "
          f"listing (none published) a 404, nothing else: {seen}")
    check(wait_for(lambda: os.path.exists(marker), 10) is not None, "the client was started again")


def main():
    if not shutil.which("nginx") and not os.path.exists("/usr/sbin/nginx"):
        print("nginx is not installed (scripts/install-deps.sh installs it)")
        return 1
    work = tempfile.mkdtemp(prefix="quorvane-nginx-road-")
    os.chmod(work, 0o755)
    nginx_port = free_port()
    # The client's movie comes through a connection that drops twice on the way.
    proxy = CuttingProxy(nginx_port, [1 << 20, 2 << 20])
    base = f"http://127.0.0.1:{proxy.port}"
    nginx = None
    try:
        site, program, client_dir, marker = publish_site(work, base)
        if failures:
            return 1
        nginx = Nginx(work, nginx_port, site)
        if not check(bool(nginx.ready()), "nginx serves the release tree"):
            return 1
        launcher_road(work, base, nginx, proxy, program)
        helper_road(work, base, proxy.port, nginx)
        updater_road(work, base, nginx, proxy, client_dir, marker)
    finally:
        proxy.stop()
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
