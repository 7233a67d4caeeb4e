#!/usr/bin/env python3
"""The small update's road: a release published with `quorvane-publish site --previous`, served by
Debian's nginx through the sample server block, against the launcher's real update check.

The launcher that updates is the check probe itself (its own file is the old program), so the
release's new program is that file with an ordinary change: bytes changed in place and a stretch
inserted. Three launchers, each from a fresh start:

- one whose patch is there: it fetches the patch list, its signature, the patch and the program's
  signature, never the program, and saves exactly the new program;
- one whose patch the server no longer has (404), and one whose patch is damaged: each falls back
  to the whole program in the same check, fetches each file once and saves the new program.

Usage: nginx_patch_test.py   (QUORVANE_BIN_DIR: the build's bin folder; nginx on PATH or /usr/sbin)
"""
import os
import shutil
import subprocess
import sys
import tempfile

from nginx_road_test import BIN, SOURCE, Nginx, check, failures, free_port

VERSION = "99.0.1"
PROGRAM = f"quorvane-{VERSION}"


def changed(program):
    """The next build: a few bytes differ all along, and everything after a stretch has moved."""
    data = bytearray(program)
    for at in range(4096, len(data), 1 << 20):
        data[at] ^= 0x55
    middle = len(data) // 2
    return bytes(data[:middle]) + b"an ordinary change" * 20 + bytes(data[middle:])


def publish(work, base, old):
    inputs = os.path.join(work, "in")
    os.makedirs(os.path.join(inputs, "client"))
    os.makedirs(os.path.join(inputs, "resources"))
    with open(old, "rb") as f:
        new = changed(f.read())
    program = os.path.join(inputs, PROGRAM)
    with open(program, "wb") as f:
        f.write(new)
    with open(os.path.join(inputs, "client", "Rwp Client.exe"), "w") as f:
        f.write("#!/bin/sh\n")
    with open(os.path.join(inputs, "client", "gameroot.swf"), "wb") as f:
        f.write(b"movie")
    with open(os.path.join(inputs, "resources", "words.txt"), "w") as f:
        f.write("hello\n")
    key = os.path.join(work, "release-key.pem")
    shutil.copyfile(os.path.join(SOURCE, "demo", "demo-only-signing-key", "DEMO_ONLY_private_key.pem"), key)
    os.chmod(key, 0o600)
    site = os.path.join(work, "site")
    done = subprocess.run([os.path.join(BIN, "quorvane-publish"), "site", "--base-url", base, "--program", program,
                           "--version", VERSION, "--client-dir", os.path.join(inputs, "client"), "--agent", "demo",
                           "--wgver", "7", "--resources", os.path.join(inputs, "resources"), "--previous", old,
                           "--key", key, "--out", site], capture_output=True, text=True)
    check(done.returncode == 0 and "patch of" in done.stdout,
          f"quorvane-publish site --previous lists a patch: {done.stdout.strip()} {done.stderr.strip()}")
    patches = sorted(os.listdir(os.path.join(site, "launcher", "patches"))) if done.returncode == 0 else []
    return site, new, patches


def update_check(work, name, base, nginx, probe):
    tmp = os.path.join(work, name, "tmp")
    home = os.path.join(work, name, "home")
    os.makedirs(tmp)
    os.makedirs(home)
    env = dict(os.environ, TMPDIR=tmp + "/", HOME=home)
    env.pop("XDG_STATE_HOME", None)
    before = len(nginx.entries())
    done = subprocess.run([probe, base + "/launcher/loginver.html?cldver=1_2"], env=env, capture_output=True,
                          text=True, timeout=120)
    lines = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
    check(done.returncode == 0 and lines.get("state", "").startswith("7:"),
          f"{name}: the check ends at the update question: {done.stdout.strip()} {done.stderr.strip()}")
    log = ""
    if os.path.exists(lines.get("log", "")):
        with open(lines["log"], encoding="utf-8", errors="replace") as f:
            log = f.read()
    return lines.get("saved", ""), nginx.entries()[before:], log


def main():
    if not shutil.which("nginx") and not os.path.exists("/usr/sbin/nginx"):
        print("nginx is not installed (scripts/install-deps.sh installs it)")
        return 1
    work = tempfile.mkdtemp(prefix="quorvane-nginx-patch-")
    os.chmod(work, 0o755)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    nginx = None
    try:
        # The running program: a copy of the probe, which is what its update check reads as its own.
        probe = os.path.join(work, "update_check_probe")
        shutil.copyfile(os.path.join(BIN, "update_check_probe"), probe)
        os.chmod(probe, 0o755)
        site, new, patches = publish(work, base, probe)
        if failures or len(patches) != 1:
            check(False, f"one patch published: {patches}")
            return 1
        patch_uri = "/launcher/patches/" + patches[0]
        patch_file = os.path.join(site, "launcher", "patches", patches[0])
        check(os.path.getsize(patch_file) * 5 < len(new),
              f"the patch ({os.path.getsize(patch_file)} bytes) is far smaller than the program ({len(new)})")
        nginx = Nginx(work, port, site)
        if not check(bool(nginx.ready()), "nginx serves the release tree"):
            return 1

        saved, seen, log = update_check(work, "patched", base, nginx, probe)
        uris = [(e["uri"], e["status"]) for e in seen]
        check(os.path.exists(saved) and open(saved, "rb").read() == new,
              "the patched launcher saved exactly the new program")
        check(("/launcher/patches.ini", 200) in uris and ("/launcher/patches.ini.sig", 200) in uris and
              (patch_uri, 200) in uris and (f"/launcher/{PROGRAM}.sig", 200) in uris and
              not any(u == f"/launcher/{PROGRAM}" for u, _ in uris),
              f"the patch list, its signature, the patch and the program's signature, never the program: {uris}")
        listing = [e for e in seen if e["uri"] == "/launcher/patches.ini"]
        check(bool(listing) and listing[0]["cache"] == "no-cache",
              f"the patch list is revalidated like every listing: {listing}")
        fetched = sum(e["bytes"] for e in seen)
        check(fetched * 5 < len(new), f"the update cost {fetched} bytes for a program of {len(new)}")
        check("small update applied" in log, "the log says the small update was applied")

        with open(patch_file, "rb") as f:
            good = f.read()
        damaged = bytearray(good)
        damaged[len(damaged) // 2] ^= 1
        for name, prepare, reason in [
                ("missing", lambda: os.remove(patch_file), "patch not fetched: "),
                ("damaged", lambda: open(patch_file, "wb").write(bytes(damaged)), "the patch is not the one listed")]:
            prepare()
            saved, seen, log = update_check(work, name, base, nginx, probe)
            uris = [(e["uri"], e["status"]) for e in seen]
            check(os.path.exists(saved) and open(saved, "rb").read() == new,
                  f"patch {name}: the whole program was fetched and saved in the same check")
            check(uris.count((f"/launcher/{PROGRAM}", 200)) == 1 and
                  [u for u, _ in uris].count(patch_uri) == 1 and
                  [u for u, _ in uris].count("/launcher/patches.ini") == 1,
                  f"patch {name}: the patch once, then the whole program once, no loop: {uris}")
            check("small update not taken: " + reason in log,
                  f"patch {name}: the log says why: {[l for l in log.splitlines() if 'small update' in l]}")
    finally:
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
