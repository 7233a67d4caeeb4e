#!/usr/bin/env python3
"""Fails when a test that needs the machine to itself lacks the label that says so.

scripts/test.sh runs the tests labelled "e2e" or "load" one at a time, after the others (which
run two at a time). A test that drives the whole launcher on the shared display and port 18080
must carry "e2e"; the resource helper's load test must carry "load". Usage:
check_test_labels.py <build folder>
"""
import json
import subprocess
import sys


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def needed_labels(test):
    """The labels `test` must carry, with the reason."""
    props = properties(test)
    command = " ".join(test.get("command") or [])
    locks = props.get("RESOURCE_LOCK") or []
    needed = []
    if "/tests/e2e/" in command or "port18080" in locks:
        needed.append(("e2e", "drives the launcher on the shared display and port 18080"))
    if test["name"].startswith("HelperLoad."):
        needed.append(("load", "hundreds of sockets and threads at once"))
    return needed


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    missing = []
    for test in tests:
        labels = properties(test).get("LABELS") or []
        for label, why in needed_labels(test):
            if label not in labels:
                missing.append(f'{test["name"]}: needs label "{label}" ({why})')
    for line in missing:
        print(line, file=sys.stderr)
    if not any(t["name"].startswith("HelperLoad.") for t in tests):
        print("no HelperLoad test listed: the load test was not built or not discovered", file=sys.stderr)
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
