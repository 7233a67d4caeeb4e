#!/usr/bin/env python3
"""The operator's road for a rotated key: key listings made by `quorvane-publish keys`, served with
each release from Debian's nginx through the sample server block (the pieces of nginx_road_test),
and the launcher's update check (the real update worker with the build's key, its root) against
them, one start after another with the same state folder:

- release keys named by the build's key: a release signed by the new release key is taken;
- the release keys rotated (the first one retired): a release signed by the retired key is refused,
  one signed by the current key is taken, and a later start's unchanged key listing costs a 304;
- a new root with a threshold of two: the launcher walks to it and goes on taking releases;
- the client updater (tzupdatezor, a player's state folder of its own) beside each: it walks the
  same listings from the site, takes a version file signed by the current release key and refuses
  one signed by the retired key.

Usage: nginx_key_rotation_test.py   (QUORVANE_BIN_DIR: the build's bin folder; nginx on PATH or /usr/sbin)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from nginx_road_test import BIN, SOURCE, Nginx, check, failures, free_port

PUBLISH = os.path.join(BIN, "quorvane-publish")
SERVED = []  # the trees served so far, in order


def publish(*args):
    done = subprocess.run([PUBLISH, *args], capture_output=True, text=True)
    check(done.returncode == 0, f"quorvane-publish {args[0]} {args[1] if len(args) > 1 else ''}: "
                                f"{done.stdout.strip()} {done.stderr.strip()}")
    return done.stdout.strip()


def site(work, base, name, version, key, keys=None):
    """One release tree signed by `key`; with `keys`, its key listings checked and served."""
    inputs = os.path.join(work, "in-" + name)
    os.makedirs(os.path.join(inputs, "client"))
    os.makedirs(os.path.join(inputs, "resources"))
    program = os.path.join(inputs, "quorvane-" + version)
    with open(program, "wb") as f:
        f.write(os.urandom(1 << 20))
    with open(os.path.join(inputs, "client", "Rwp Client.exe"), "w") as f:
        f.write("#!/bin/sh\n")
    with open(os.path.join(inputs, "client", "gameroot.swf"), "wb") as f:
        f.write(b"FWS")
    with open(os.path.join(inputs, "resources", "words.txt"), "w") as f:
        f.write("hello\n")
    out = os.path.join(work, "site-" + name)
    args = ["site", "--base-url", base, "--program", program, "--version", version,
            "--client-dir", os.path.join(inputs, "client"), "--agent", "demo", "--wgver", "7",
            "--resources", os.path.join(inputs, "resources"), "--key", key, "--out", out]
    if keys:
        args += ["--keys", keys]
    publish(*args)
    return out


def serve(work, tree):
    """Points the served root at `tree` in one rename, as an operator switches releases. nginx's
    entity tag is the file's modification second and size: trees published within one second, with
    listings of one length, would answer each other's conditional requests. Each tree's files are
    dated a minute apart, as releases published by hand are."""
    SERVED.append(tree)
    stamp = time.time() - 3600 + 60 * len(SERVED)
    for folder, _, names in os.walk(tree):
        for name in names:
            os.utime(os.path.join(folder, name), (stamp, stamp))
    link = os.path.join(work, "current")
    os.symlink(tree, link + ".new")
    os.replace(link + ".new", link)


def run_updater(app, env, base):
    """One start of the client updater: what its window showed, until it started the client or
    stopped (its window then stays open and it is ended here), and its log."""
    proc = subprocess.Popen([os.path.join(app, "tzupdatezor"), base + "/client/platform.json", "", "", "", "keys"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # Whatever happens, the process ends within the deadline.
    deadline = threading.Timer(120, proc.kill)
    deadline.start()
    infos = []
    try:
        for line in proc.stderr:
            if line.startswith("txtInfo: "):
                infos.append(line[len("txtInfo: "):].strip())
                if infos[-1].startswith("准备校验更新失败") or infos[-1] == "正在启动客户端...":
                    break
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        deadline.cancel()
    log_path = os.path.join(app, "debug.txt")
    log = open(log_path, encoding="utf-8", errors="replace").read() if os.path.exists(log_path) else ""
    return infos, log


def main():
    if not shutil.which("nginx") and not os.path.exists("/usr/sbin/nginx"):
        print("nginx is not installed (scripts/install-deps.sh installs it)")
        return 1
    work = tempfile.mkdtemp(prefix="quorvane-nginx-keys-")
    os.chmod(work, 0o755)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    nginx = None
    try:
        # The build's key (the demo key of a test build) is root 1; its private half signs the
        # release-key listings here, two new keys sign releases in turn.
        root = os.path.join(work, "root.pem")
        shutil.copyfile(os.path.join(SOURCE, "demo", "demo-only-signing-key", "DEMO_ONLY_private_key.pem"), root)
        os.chmod(root, 0o600)
        first_key, second_key = os.path.join(work, "first.pem"), os.path.join(work, "second.pem")
        first = publish("keygen", "--private", first_key)
        second = publish("keygen", "--private", second_key)
        keys = os.path.join(work, "keys")
        os.makedirs(keys)
        publish("keys", "rotate-release", "--dir", keys, "--release-keys", first, "--sign", root)
        serve(work, site(work, base, "a", "99.0.0", first_key, keys))
        if failures:
            return 1
        nginx = Nginx(work, port, os.path.join(work, "current"))
        if not check(bool(nginx.ready()), "nginx serves the release tree"):
            return 1

        tmp = os.path.join(work, "launcher", "tmp")
        home = os.path.join(work, "launcher", "home")
        os.makedirs(tmp)
        os.makedirs(home)
        env = dict(os.environ, TMPDIR=tmp + "/", HOME=home)
        env.pop("XDG_STATE_HOME", None)
        env.pop("XDG_CONFIG_HOME", None)
        url = base + "/launcher/loginver.html?cldver=1_2"

        # The client updater in a game directory of its own, with a player's home of its own: it
        # learns the keys from the site, not from this launcher's state folder.
        app = os.path.join(work, "updater")
        os.makedirs(os.path.join(app, "game"))
        shutil.copyfile(os.path.join(BIN, "tzupdatezor"), os.path.join(app, "tzupdatezor"))
        os.chmod(os.path.join(app, "tzupdatezor"), 0o755)
        updater_env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=os.path.join(work, "updater-home"))
        updater_env.pop("XDG_STATE_HOME", None)
        started, refused = "正在启动客户端...", "准备校验更新失败。原因：版本文件签名无效"

        def run_check(what):
            before = len(nginx.entries())
            done = subprocess.run([os.path.join(BIN, "update_check_probe"), url], env=env, capture_output=True,
                                  text=True, timeout=120)
            lines = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
            log_path = lines.get("log", "").strip()
            log = open(log_path, encoding="utf-8", errors="replace").read() if os.path.exists(log_path) else ""
            if log_path:
                os.remove(log_path)
            check(done.returncode == 0, f"{what}: the check ran: {done.stderr.strip()}")
            return lines.get("state", ""), log, [(e["uri"], e["status"]) for e in nginx.entries()[before:]]

        state, log, seen = run_check("release keys named")
        check(state.startswith("7:"), f"a release signed by the new release key is taken: {state}")
        check("release keys taken: release-key listing 1 under root 1" in log and
              "program signature verified" in log, "the key listing was taken, the program's signature verified")
        listing = [e for e in nginx.entries() if e["uri"] == "/launcher/keys/release.txt"]
        check(("/launcher/keys/release.txt", 200) in seen and listing and listing[0]["cache"] == "no-cache" and
              listing[0]["etag"] != "", f"the key listing comes from nginx with a validator, revalidated: {listing}")
        infos, log = run_updater(app, updater_env, base)
        check(infos[-1:] == [started] and "release keys taken: release-key listing 1 under root 1" in log,
              f"the client updater takes the key listing and the client signed by the release key: {infos}")

        # The release keys rotated: the first key is retired. A release it signs, served with the
        # new listing (an old signing machine, or someone holding the retired key), is refused.
        publish("keys", "rotate-release", "--dir", keys, "--release-keys", second, "--sign", root)
        retired = site(work, base, "b", "99.0.1", first_key)
        shutil.copytree(keys, os.path.join(retired, "launcher", "keys"))
        serve(work, retired)
        state, log, seen = run_check("a retired key's release")
        check(state.startswith("-2:") and "manifest signature" in state,
              f"a release signed by the retired key is refused: {state}")
        check("release keys taken: release-key listing 2 under root 1" in log, "the rotated listing was taken")
        infos, log = run_updater(app, updater_env, base)
        check(infos[-1:] == [refused] and "release keys taken: release-key listing 2 under root 1" in log and
              "版本文件签名校验失败:" in log,
              f"the client updater takes the rotated listing and refuses the retired key's version file: {infos}")

        serve(work, site(work, base, "c", "99.0.1", second_key, keys))
        state, log, seen = run_check("the current key's release")
        check(state.startswith("7:"), f"a release signed by the current release key is taken: {state}")
        infos, log = run_updater(app, updater_env, base)
        check(infos[-1:] == [started], f"the client updater takes the current key's version file: {infos}")
        before = len(nginx.entries())
        infos, log = run_updater(app, updater_env, base)
        asked = [(e["uri"], e["status"]) for e in nginx.entries()[before:] if e["uri"].startswith("/launcher/")]
        check(infos[-1:] == [started] and asked == [("/launcher/keys/release.txt", 304)],
              f"at its next start the unchanged key listing costs a 304: {infos} {asked}")
        state, log, seen = run_check("a later start")
        check(state.startswith("7:") and ("/launcher/keys/release.txt", 304) in seen and
              not any(uri.startswith("/launcher/keys/root.") for uri, _ in seen),
              f"an unchanged key listing costs a 304 and no root is asked for: {seen}")

        # A new root of two keys, both needed, signed by the build's key too: the launcher walks to
        # it from the key listing that names it, and goes on taking the current key's releases.
        root_a, root_b = os.path.join(work, "root-a.pem"), os.path.join(work, "root-b.pem")
        new_roots = publish("keygen", "--private", root_a) + "," + publish("keygen", "--private", root_b)
        publish("keys", "rotate-root", "--dir", keys, "--root-keys", new_roots, "--threshold", "2",
                "--sign", ",".join([root, root_a, root_b]))
        serve(work, site(work, base, "d", "99.0.2", second_key, keys))
        state, log, seen = run_check("a new root")
        check(state.startswith("7:") and "release keys taken: release-key listing 3 under root 2" in log and
              ("/launcher/keys/root.2.txt", 200) in seen,
              f"the launcher walked to the new root and took the release: {state} {seen}")
        infos, log = run_updater(app, updater_env, base)
        check(infos[-1:] == [started] and "release keys taken: release-key listing 3 under root 2" in log,
              f"the client updater walks to the new root too: {infos}")
    finally:
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
