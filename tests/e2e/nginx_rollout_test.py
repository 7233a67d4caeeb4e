#!/usr/bin/env python3
"""The operator's release controls on Debian's nginx: one release published with
`quorvane-publish site --share`, served through the sample server block, and twenty simulated
launchers (the real update worker in update_check_probe, each with a home and a temporary folder of
its own, so a state folder and a place in the share of its own) checking against it:

- a staged release reaches exactly the launchers whose places lie inside the share (the places are
  set 0, 500, 1000, ... so that the share decides, not chance); raising the share reaches the next
  ones, and those who took it before reuse their download;
- a halt (`quorvane-publish halt`) reaches every launcher at its next check: nobody is offered the
  release, nobody fetches the program;
- a critical release (`rollout --critical 1`) reaches every launcher, halted or not, and must be taken;
- a failing mirror: the manifest's host serves other bytes for the program, the first mirror cannot
  be reached, the second (another nginx with the release) gives the signed program; the log counts
  the failures per host; the client updater the same for the client's files, from the hosts its
  version file names (`client --mirrors`);
- a minimum version: a launcher below it takes the release while it is halted for everyone else;
- channels: a beta release in launcher/beta/, taken by the launcher that chose beta; back on
  stable, the older stable release is waited out and nothing is fetched.

Usage: nginx_rollout_test.py   (QUORVANE_BIN_DIR: the build's bin folder; nginx on PATH or /usr/sbin)
"""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nginx_road_test as road  # noqa: E402  (Debian's nginx as the current user, the checks)

BIN = road.BIN
LAUNCHERS = 20
PROGRAM = "/launcher/quorvane-99.0.0"


def publish(work, base):
    key = os.path.join(work, "release-key.pem")
    shutil.copyfile(os.path.join(road.SOURCE, "demo", "demo-only-signing-key", "DEMO_ONLY_private_key.pem"), key)
    os.chmod(key, 0o600)
    inputs = os.path.join(work, "in")
    client = os.path.join(inputs, "client")
    resources = os.path.join(inputs, "resources")
    os.makedirs(client)
    os.makedirs(resources)
    program = os.path.join(inputs, "quorvane-99.0.0")
    with open(program, "wb") as f:
        f.write(os.urandom(1 << 20))
    with open(os.path.join(client, "Rwp Client.exe"), "w") as f:
        f.write("#!/bin/sh\n")
    with open(os.path.join(client, "gameroot.swf"), "wb") as f:
        f.write(os.urandom(1000))
    with open(os.path.join(resources, "words.txt"), "w") as f:
        f.write("hello\n")
    site = os.path.join(work, "site")
    done = subprocess.run([os.path.join(BIN, "quorvane-publish"), "site", "--base-url", base, "--program", program,
                           "--version", "99.0.0", "--client-dir", client, "--agent", "demo", "--wgver", "7",
                           "--resources", resources, "--share", "25", "--key", key, "--out", site],
                          capture_output=True, text=True)
    road.check(done.returncode == 0, "quorvane-publish site --share 25 writes the release tree: " + done.stderr.strip())
    return site, key, program


def publish_tool(*args):
    done = subprocess.run([os.path.join(BIN, "quorvane-publish"), *args], capture_output=True, text=True)
    road.check(done.returncode == 0, f"quorvane-publish {args[0]}: {done.stdout.strip()} {done.stderr.strip()}")


class Launcher:
    """One simulated launcher: its own temporary folder (state file, download) and home (its place)."""

    def __init__(self, work, index, url):
        self.tmp = os.path.join(work, "launchers", str(index), "tmp")
        self.home = os.path.join(work, "launchers", str(index), "home")
        os.makedirs(self.tmp)
        os.makedirs(self.home)
        self.place = index * 10000 // LAUNCHERS
        self.url = url
        self.env = dict(os.environ, TMPDIR=self.tmp + "/", HOME=self.home)
        self.env.pop("XDG_STATE_HOME", None)
        self.env.pop("XDG_CONFIG_HOME", None)

    def set_place(self, section):
        folder = os.path.join(self.home, ".local", "state", "quorvane")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(folder, "update-rollout.ini"), "w") as f:
            f.write(f"[{section}]\nplace={self.place}\n")

    def check(self):
        """The update check once; its final state and the log lines it added."""
        done = subprocess.run([os.path.join(BIN, "update_check_probe"), self.url], env=self.env,
                              capture_output=True, text=True, timeout=120)
        lines = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
        log = lines.get("log", "")
        text = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
        # The log grows over the checks: keep the part of this one.
        part = text[getattr(self, "seen", 0):]
        self.seen = len(text)
        state = lines.get("state", "").split(":", 1)[0]
        return state, part, done


def round_of_checks(launchers, nginx):
    before = len(nginx.entries())
    results = [launcher.check() for launcher in launchers]
    fetched = [e for e in nginx.entries()[before:] if e["uri"] == PROGRAM and e["status"] in (200, 206)]
    return results, fetched


def main():
    if not shutil.which("nginx") and not os.path.exists("/usr/sbin/nginx"):
        print("nginx is not installed (scripts/install-deps.sh installs it)")
        return 1
    work = tempfile.mkdtemp(prefix="quorvane-nginx-rollout-")
    os.chmod(work, 0o755)
    port = road.free_port()
    base = f"http://127.0.0.1:{port}"
    nginx = mirror = None
    try:
        site, key, program = publish(work, base)
        if road.failures:
            return 1
        launcher_dir = os.path.join(site, "launcher")
        nginx = road.Nginx(work, port, site)
        if not road.check(bool(nginx.ready()), "nginx serves the release tree"):
            return 1
        with urllib.request.urlopen(urllib.request.Request(base + "/launcher/release.ini", method="HEAD")) as answer:
            cache = answer.headers.get("Cache-Control", "")
        road.check(cache == "no-cache", f"the release listing is revalidated on every use, as the manifest is: {cache}")

        url = base + "/launcher/loginver.html?cldver=1_2"
        launchers = [Launcher(work, i, url) for i in range(LAUNCHERS)]
        # The first launcher draws its place; its file names the section every launcher of this
        # build uses. Then every place is set so that the share, not chance, decides.
        launchers[0].check()
        record = os.path.join(launchers[0].home, ".local", "state", "quorvane", "update-rollout.ini")
        parser = configparser.ConfigParser()
        parser.read(record)
        road.check(len(parser.sections()) == 1 and parser.has_option(parser.sections()[0], "place"),
                   f"the first check drew and kept a place: {open(record).read() if os.path.exists(record) else ''}")
        section = parser.sections()[0] if parser.sections() else "launcher"
        shutil.rmtree(os.path.join(work, "launchers"))
        launchers = [Launcher(work, i, url) for i in range(LAUNCHERS)]
        for launcher in launchers:
            launcher.set_place(section)
        inside = lambda share: [l for l in launchers if l.place < share * 100]

        # 25%: places 0 to 2000 of 20 launchers at 0, 500, ... : five.
        results, fetched = round_of_checks(launchers, nginx)
        offered = [l for l, (state, _, _) in zip(launchers, results) if state == "7"]
        road.check(offered == inside(25) and len(offered) == 5,
                   f"a share of 25% reaches the five launchers inside it: {[l.place for l in offered]}")
        road.check(len(fetched) == 5, f"five programs were fetched: {len(fetched)}")
        road.check(all("not offered here yet" in log for (state, log, _) in results if state == "2"),
                   "the others log that the release is not offered to them yet")

        # The same stage at the next start: the unchanged listing costs each launcher a 304, and no
        # signature is asked for.
        before = len(nginx.entries())
        results, fetched = round_of_checks(launchers, nginx)
        seen = nginx.entries()[before:]
        listings = [e for e in seen if e["uri"] == "/launcher/release.ini"]
        road.check(len(listings) == LAUNCHERS and all(e["status"] == 304 and e["bytes"] == 0 for e in listings),
                   f"an unchanged listing costs each launcher one 304: {[e['status'] for e in listings]}")
        road.check(not any(e["uri"] == "/launcher/release.ini.sig" for e in seen),
                   "nobody asks for the unchanged listing's signature")
        road.check([s for s, _, _ in results].count("7") == 5 and fetched == [],
                   "the same five are offered it, from the downloads they kept")

        publish_tool("rollout", "--dir", launcher_dir, "--share", "50", "--key", key)
        results, fetched = round_of_checks(launchers, nginx)
        offered = [l for l, (state, _, _) in zip(launchers, results) if state == "7"]
        road.check(offered == inside(50) and len(offered) == 10,
                   f"raised to 50%, ten launchers are offered it: {[l.place for l in offered]}")
        road.check(len(fetched) == 5, f"only the five new ones fetch the program; the first five reuse "
                                      f"their download: {len(fetched)}")

        publish_tool("halt", "--dir", launcher_dir, "--key", key)
        results, fetched = round_of_checks(launchers, nginx)
        road.check(all(state == "2" for state, _, _ in results),
                   f"after the halt no launcher is offered the release: {[s for s, _, _ in results]}")
        road.check(all("is halted (share 0)" in log for _, log, _ in results), "each logs the halt at its next check")
        road.check(fetched == [], f"nobody fetches the program: {len(fetched)}")

        publish_tool("rollout", "--dir", launcher_dir, "--critical", "1", "--key", key)
        results, fetched = round_of_checks(launchers, nginx)
        road.check(all(state == "7" for state, _, _ in results),
                   f"a critical release reaches every launcher, halted share or not: {[s for s, _, _ in results]}")
        road.check(all("is critical: it must be taken" in log for _, log, _ in results),
                   "each logs that it must be taken")
        road.check(len(fetched) == 10, f"the ten without a download fetch it: {len(fetched)}")

        # A failing mirror: the release copied to a second nginx; the manifest's host now serves
        # other bytes under the program's name, and the first mirror is a port nobody listens on.
        mirror_site = os.path.join(work, "mirror-site")
        shutil.copytree(site, mirror_site)
        mirror_port = road.free_port()
        mirror = road.Nginx(os.path.join(work, "mirror"), mirror_port, mirror_site)
        if not road.check(bool(mirror.ready()), "a second nginx serves the mirror"):
            return 1
        dead = f"http://127.0.0.1:{road.free_port()}"
        publish_tool("rollout", "--dir", launcher_dir, "--critical", "0", "--share", "100", "--mirrors",
                     f"{dead},http://127.0.0.1:{mirror_port}", "--key", key)
        with open(os.path.join(site, PROGRAM.lstrip("/")), "r+b") as f:
            f.write(os.urandom(4096))
        fresh = Launcher(work, LAUNCHERS, url)
        state, log, done = fresh.check()
        road.check(state == "7", f"the fresh launcher takes the release from the mirror: {done.stdout.strip()}")
        saved = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line).get("saved", "")
        with open(program, "rb") as f:
            road.check(os.path.exists(saved) and open(saved, "rb").read() == f.read(),
                       "what it saved is the signed program")
        line = [l for l in log.splitlines() if "download hosts:" in l]
        road.check(bool(line) and f"{base} 1 failed, {dead} 1 failed, http://127.0.0.1:{mirror_port} 0 failed (taken)"
                   in line[0], f"the log counts each host's failures: {line}")
        road.check(any(e["uri"] == PROGRAM and e["status"] == 200 for e in mirror.entries()),
                   "the mirror served the program")

        # The client's files from the same hosts, as its version file names them: the site's own
        # copy of the movie is damaged (its digest fails), the dead port cannot be reached, the
        # mirror serves the movie; the program comes from the site itself.
        client_in = os.path.join(work, "in", "client")
        publish_tool("client", "--dir", client_in, "--agent", "demo", "--wgver", "7", "--cdn", base + "/client",
                     "--mirrors", f"{dead},http://127.0.0.1:{mirror_port}", "--key", key,
                     "--out", os.path.join(site, "client"))
        with open(os.path.join(site, "client", "wd7", "gameroot.swf.bin"), "r+b") as f:
            f.write(os.urandom(16))
        app = os.path.join(work, "updater")
        os.makedirs(os.path.join(app, "game"))
        shutil.copyfile(os.path.join(BIN, "tzupdatezor"), os.path.join(app, "tzupdatezor"))
        os.chmod(os.path.join(app, "tzupdatezor"), 0o755)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=os.path.join(work, "updater-home"))
        env.pop("XDG_STATE_HOME", None)
        try:
            done = subprocess.run([os.path.join(app, "tzupdatezor"), base + "/client/platform.json", "", "", "",
                                   "mirrors"], env=env, capture_output=True, text=True, timeout=120)
            ended = done.returncode == 0
        except subprocess.TimeoutExpired:  # its window stays open when it stops: ended by run()
            ended = False
        with open(os.path.join(client_in, "gameroot.swf"), "rb") as f:
            published = f.read()
        taken = os.path.join(app, "game", "gameroot.swf")
        road.check(ended and os.path.exists(taken) and open(taken, "rb").read() == published,
                   "the client updater puts the mirror's movie in place and starts the client")
        debug = open(os.path.join(app, "debug.txt"), encoding="utf-8", errors="replace").read()
        road.check(f"download hosts: {base} 1 failed, {dead} 1 failed, http://127.0.0.1:{mirror_port} 0 failed"
                   in debug and f"download host failed: {base}: digest does not match" in debug,
                   "the client updater's log counts each host's failures: " +
                   str([l for l in debug.splitlines() if "download host" in l]))
        road.check(any(e["uri"] == "/client/wd7/gameroot.swf.bin" and e["status"] == 200 for e in mirror.entries()),
                   "the mirror served the client's movie")

        # A minimum version: halted for everyone else, a launcher below it must take the release.
        shutil.copyfile(program, os.path.join(site, PROGRAM.lstrip("/")))
        publish_tool("halt", "--dir", launcher_dir, "--key", key)
        publish_tool("rollout", "--dir", launcher_dir, "--minimum-version", "99.0.0", "--key", key)
        below = Launcher(work, LAUNCHERS + 1, url)
        below.set_place(section)
        state, log, done = below.check()
        road.check(state == "7" and "must be taken: this version is below 99.0.0" in log,
                   f"a launcher below the minimum version must take the halted release: {done.stdout.strip()}")

        # Channels: a beta release beside the stable one; the launcher that chose beta takes it, and
        # back on stable it waits for a stable release at least as new, fetching nothing.
        beta_program = os.path.join(work, "in", "quorvane-99.1.0")
        with open(beta_program, "wb") as f:
            f.write(os.urandom(1 << 19))
        beta_dir = os.path.join(launcher_dir, "beta")
        publish_tool("launcher", "--program", beta_program, "--version", "99.1.0", "--url",
                     base + "/launcher/beta/quorvane-99.1.0", "--key", key, "--out", beta_dir)
        publish_tool("rollout", "--dir", beta_dir, "--channel", "beta", "--key", key)
        tester = Launcher(work, LAUNCHERS + 2, url)
        tester.set_place(section)
        record = os.path.join(tester.home, ".local", "state", "quorvane", "update-rollout.ini")
        with open(record, "a") as f:
            f.write("chosen=beta\n")
        before = len(nginx.entries())
        state, log, done = tester.check()
        seen = [(e["uri"], e["status"]) for e in nginx.entries()[before:]]
        road.check(state == "7" and ("/launcher/beta/quorvane-99.1.0", 200) in seen and
                   not any(u == "/launcher/loginver.html" for u, _ in seen),
                   f"the launcher on beta takes the beta release from launcher/beta/: {seen}")
        with open(record) as f:
            text = f.read().replace("chosen=beta", "chosen=stable")
        with open(record, "w") as f:
            f.write(text)
        before = len(nginx.entries())
        state, log, done = tester.check()
        seen = [(e["uri"], e["status"]) for e in nginx.entries()[before:]]
        road.check(state == "2" and "left the beta channel: waiting for a stable release at least as new" in log and
                   not any(u.startswith("/launcher/quorvane") for u, _ in seen),
                   f"back on stable, the older stable release is waited out, nothing fetched: {seen}")
    finally:
        for server in (mirror, nginx):
            if server:
                server.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(road.failures)} failed" if road.failures else "all passed")
    return 1 if road.failures else 0


if __name__ == "__main__":
    sys.exit(main())
