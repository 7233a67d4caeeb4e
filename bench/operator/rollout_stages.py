#!/usr/bin/env python3
"""What a launcher release costs the operator through its stages, at a number of players.

Two parts:
1. Measured: the real update check (update_check_probe, the launcher's own worker) against Debian's
   nginx serving a release published with `quorvane-publish site` (an 8 MiB program, like
   poll_load.py), once for each road a launcher meets during a staged release: its first check
   after the release, kept back with the listing unchanged and with it changed, taking the
   release, and current. nginx's log
   gives the bytes each answer put on the wire (headers included) and the requests.
2. Modelled, from those figures: PLAYERS launchers that start STARTS times a day at random times
   (a Poisson process, so a launcher's next start after any moment is as likely soon as in a
   fresh day), a release whose share follows STAGES, and a halt at HALT hours. A launcher kept
   back pays the listing whole at its first check after each change of it, and two 304s (manifest
   and listing) at its other checks; one that runs the release, the manifest's 304. Per day: the
   requests and bytes of the launcher's update check, with the program whole and (the "with
   patches" column) with the program replaced by a patch of PATCH bytes where the launcher has the
   old program (every launcher here: all run the release before). How long the halt takes to reach
   99% of the launchers: the time until 99% have checked since it.

Usage: rollout_stages.py --bin BUILD/bin [--players 1000000] [--starts 4]
                         [--stages 1@0,5@24,20@48,50@72,100@96] [--days 7] [--halt 30]
                         [--patch-bytes N | --patch-fraction 0.2] [--patch-listing-bytes 0]
The patch size is a parameter until the publishing tool's patches are measured: give their size
with --patch-bytes and the bytes of their listing per download with --patch-listing-bytes.
"""
import argparse
import configparser
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import poll_load  # noqa: E402  (the published tree and nginx with a bytes-sent log)

MANIFEST = "/launcher/loginver.html"
LISTING = "/launcher/release.ini"
PROGRAM = "/launcher/quorvane-2.0.0"


class Probe:
    def __init__(self, work, name, bin_dir, url):
        self.tmp = os.path.join(work, "launchers", name, "tmp")
        self.home = os.path.join(work, "launchers", name, "home")
        os.makedirs(self.tmp)
        os.makedirs(self.home)
        self.bin = bin_dir
        self.url = url
        self.env = dict(os.environ, TMPDIR=self.tmp + "/", HOME=self.home)
        self.env.pop("XDG_STATE_HOME", None)

    def place(self, section, place):
        folder = os.path.join(self.home, ".local", "state", "quorvane")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(folder, "update-rollout.ini"), "w") as f:
            f.write(f"[{section}]\nplace={place}\n")

    def section(self):
        parser = configparser.ConfigParser()
        parser.read(os.path.join(self.home, ".local", "state", "quorvane", "update-rollout.ini"))
        return parser.sections()[0]

    def check(self):
        done = subprocess.run([os.path.join(self.bin, "update_check_probe"), self.url], env=self.env,
                              capture_output=True, text=True, timeout=120)
        return done.stdout.split(":", 1)[0].replace("state ", "")


def answers(access, start):
    """(status, bytes on the wire, uri) of each answer logged since line `start`."""
    with open(access) as f:
        lines = [line.split() for line in f if line.strip()][start:]
    return [(int(l[0]), int(l[1]), l[3]) for l in lines]


def measure(bin_dir):
    work = tempfile.mkdtemp(prefix="quorvane-rollout-stages-")
    os.chmod(work, 0o755)
    port = poll_load.free_port()
    nginx = None
    try:
        site = poll_load.publish(work, bin_dir, f"http://127.0.0.1:{port}")
        key = os.path.join(work, "key.pem")
        subprocess.run([os.path.join(bin_dir, "quorvane-publish"), "rollout", "--dir", os.path.join(site, "launcher"),
                        "--share", "50", "--key", key], check=True, capture_output=True)
        nginx, access = poll_load.start_nginx(work, port, site)
        url = f"http://127.0.0.1:{port}{MANIFEST}?cldver=1_2"
        first = Probe(work, "first", bin_dir, url)
        first.check()  # draws its place: its file names this build's section
        section = first.section()
        held = Probe(work, "held", bin_dir, url)
        held.place(section, 9999)
        taker = Probe(work, "taker", bin_dir, url)
        taker.place(section, 0)
        roads = {}

        def road(name, probe, expected, change=None):
            if change:
                subprocess.run([os.path.join(bin_dir, "quorvane-publish"), "rollout", "--dir",
                                os.path.join(site, "launcher"), *change, "--key", key], check=True, capture_output=True)
            before = sum(1 for line in open(access) if line.strip())
            state = probe.check()
            if state != expected:
                raise RuntimeError(f"{name}: the check ended in state {state}, not {expected}")
            roads[name] = answers(access, before)

        road("first check", held, "2")
        road("kept back", held, "2")
        road("listing changed", held, "2", ["--share", "60"])
        road("taking it", taker, "7")
        return roads
    finally:
        if nginx:
            nginx.terminate()
            nginx.wait(10)
        shutil.rmtree(work, ignore_errors=True)


def cost(road, program_bytes=None):
    """Requests and bytes of one road; the program's answer counted as `program_bytes` when given."""
    requests = len(road)
    total = 0
    for status, sent, uri in road:
        total += program_bytes if (program_bytes is not None and uri == PROGRAM and status == 200) else sent
    return requests, total


def parse_stages(text):
    stages = []
    for item in text.split(","):
        share, hour = item.split("@")
        stages.append((float(hour), float(share) / 100))
    return sorted(stages)


def share_at(stages, hour, halt):
    if halt is not None and hour >= halt:
        return 0.0
    share = 0.0
    for start, value in stages:
        if hour >= start:
            share = value
    return share


def model(args, roads):
    rate = args.starts / 24.0  # starts per launcher per hour
    p_start = 1 - math.exp(-rate)  # a launcher starts at least once in an hour
    first_req, first_bytes = cost(roads["first check"])
    kept_req, kept_bytes = cost(roads["kept back"])
    changed_req, changed_bytes = cost(roads["listing changed"])
    take = roads["taking it"]
    take_req, take_bytes = cost(take)
    program_whole = next(sent for status, sent, uri in take if uri == PROGRAM)
    patch = args.patch_bytes if args.patch_bytes else int(program_whole * args.patch_fraction)
    _, take_bytes_patched = cost(take, patch + args.patch_listing_bytes)
    # A current launcher's check: the manifest's 304 alone.
    current = [a for a in roads["kept back"] if a[2] == MANIFEST]
    current_req, current_bytes = len(current), sum(a[1] for a in current)
    stages = parse_stages(args.stages)
    # The listing changes at each stage until a halt, and at the halt.
    changes = {hour for hour, _ in stages if args.halt is None or hour < args.halt}
    if args.halt is not None:
        changes.add(args.halt)
    n = args.players
    updated = 0.0          # fraction running the release
    release_unseen = 1.0   # fraction that has not checked since the release was published
    listing_unseen = 1.0   # ... since the listing last changed
    halted_seen = 0.0
    days = []
    fresh_day = lambda: {"requests": 0.0, "bytes": 0.0, "bytes_patched": 0.0, "downloads": 0.0}
    day = fresh_day()
    halt_99 = None
    for hour in range(int(args.days * 24)):
        share = share_at(stages, hour, args.halt)
        if hour in changes:
            listing_unseen = 1.0
        if hour < stages[0][0]:
            req, common, takes = n * rate * current_req, n * rate * current_bytes, 0.0
        else:
            takes = max(0.0, share - updated) * p_start
            held = max(0.0, 1 - updated - takes)
            # The held launchers' checks this hour: the first since the release (the manifest and
            # the listing whole), the first since the listing changed (the listing whole), the rest
            # (two 304s); updated ones and the takers' later starts cost the manifest's 304.
            first = held * release_unseen * p_start
            changed = held * max(0.0, listing_unseen - release_unseen) * p_start
            rest = max(0.0, held * rate - first - changed)
            current_checks = updated * rate + max(0.0, max(0.0, share - updated) * rate - takes)
            req = n * (takes * take_req + first * first_req + changed * changed_req + rest * kept_req +
                       current_checks * current_req)
            common = n * (first * first_bytes + changed * changed_bytes + rest * kept_bytes +
                          current_checks * current_bytes)
            release_unseen *= 1 - p_start
        listing_unseen *= 1 - p_start
        day["requests"] += req
        day["bytes"] += common + n * takes * take_bytes
        day["bytes_patched"] += common + n * takes * take_bytes_patched
        day["downloads"] += n * takes
        updated += takes
        if args.halt is not None and hour >= args.halt:
            halted_seen += (1 - halted_seen) * p_start
            if halt_99 is None and halted_seen >= 0.99:
                halt_99 = hour + 1 - args.halt
        if hour % 24 == 23:
            day["share_end"] = share
            day["updated_end"] = updated
            days.append(day)
            day = fresh_day()
    return {
        "per_road": {name: cost(road) for name, road in roads.items()},
        "current_check": (current_req, current_bytes),
        "program_bytes": program_whole,
        "patch_bytes": patch,
        "days": days,
        "halt_99_hours_hourly": halt_99,
        "halt_99_hours_exact": math.log(100) / rate if args.halt is not None else None,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--players", type=int, default=1000000)
    parser.add_argument("--starts", type=float, default=4)
    parser.add_argument("--stages", default="1@0,5@24,20@48,50@72,100@96")
    parser.add_argument("--days", type=float, default=7)
    parser.add_argument("--halt", type=float, default=None, help="hours after publishing; none by default")
    parser.add_argument("--patch-bytes", type=int, default=0)
    parser.add_argument("--patch-fraction", type=float, default=0.2)
    parser.add_argument("--patch-listing-bytes", type=int, default=0)
    args = parser.parse_args()
    roads = measure(args.bin)
    result = model(args, roads)
    print("measured per check (requests, bytes on the wire):")
    for name, (req, byt) in result["per_road"].items():
        print(f"  {name:16s} {req} requests, {byt} bytes")
    print(f"  {'current':16s} {result['current_check'][0]} request, {result['current_check'][1]} bytes")
    print(f"program {result['program_bytes']} bytes on the wire; patch taken as {result['patch_bytes']} bytes")
    print(f"{args.players} players, {args.starts:g} starts a day, stages {args.stages}"
          + (f", halt at hour {args.halt:g}" if args.halt is not None else ""))
    print("| day | share at its end | running the release at its end | update-check requests | downloads | "
          "bytes sent (program whole) | bytes sent (with patches) |")
    print("|---|---|---|---|---|---|---|")
    for i, d in enumerate(result["days"]):
        print(f"| {i + 1} | {d['share_end'] * 100:g}% | {d['updated_end'] * 100:.1f}% | "
              f"{d['requests'] / 1e6:.2f} million | {d['downloads'] / 1e3:.0f} thousand | "
              f"{d['bytes'] / 2**30:.1f} GiB | {d['bytes_patched'] / 2**30:.1f} GiB |")
    if args.halt is not None:
        print(f"halt reaches 99% of launchers after {result['halt_99_hours_hourly']} hours "
              f"(exactly ln(100)/rate = {result['halt_99_hours_exact']:.1f} hours)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
