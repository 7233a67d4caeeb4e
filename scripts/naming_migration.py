#!/usr/bin/env python3
"""One-time move of the code into the naming style (docs/naming.md), repeatable on a tree that has
gained code written before the style: first what clang-tidy cannot do by itself (the namespaces,
and names whose style form would collide with a type or another name of the same scope), then
scripts/check_naming.py --fix, which renames every other declaration and its uses, then
git clang-format over the lines changed since HEAD. Each step does nothing once done. Needs a
configured build (compile_commands.json); run it on a tree whose changes are committed.

  scripts/naming_migration.py [--build-dir DIR]... [--no-fix]
"""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))

# (pattern, replacement, paths the rename is limited to)
RENAMES = [
    # One namespace scheme: quorvane::<program or layer>, tests in quorvane::test.
    (r"\bnamespace zorhelper\b", "namespace quorvane::helper", ["."]),
    (r"(?<![\w:\"-])zorhelper::", "quorvane::helper::", ["."]),
    (r"\bnamespace (?:zhtest|demo_test)\b", "namespace quorvane::test", ["."]),
    (r"(?<![\w:\"-])(?:zhtest|demo_test)::", "quorvane::test::", ["."]),
    # Globals named in another style.
    (r"\bg_frozen\b", "frozen", ["base/build_profile.cpp"]),
    (r"\bg_server\b", "runningServer", ["demo/demo_main.cpp"]),
    # A property's reader is named in the Q_PROPERTY text too, which clang-tidy does not see.
    (r"READ version\)", "READ Version)", ["tests/app/fake_portal.h"]),
    (r"\buint version\(\) const", "uint Version() const", ["tests/app/fake_portal.h"]),
    # Accessors whose style name would be the name of their own type take Get.
    (r"\bdialogs\(\)", "GetDialogs()", ["."]),
    (r"\bshellOpener\(\)", "GetShellOpener()", ["."]),
    (r"\badapterLister\(\)", "GetAdapterLister()", ["."]),
    (r"\bloadWatch\(\)", "GetLoadWatch()", ["."]),
    (r"\bcacheRoot\(\)", "GetCacheRoot()", ["resource_helper"]),
    (r"\bdownloader\(\)", "GetDownloader()", ["resource_helper"]),
    (r"\blargeFileSend\(\)", "GetLargeFileSend()", ["resource_helper"]),
    (r"\btuning\(\)", "GetTuning()", ["resource_helper"]),
    (r"\bwsAccess\(\)", "GetWsAccess()", ["resource_helper"]),
    (r"\bcacheAccess\(\)", "GetCacheAccess()", ["resource_helper"]),
    (r"\bstage\(\)", "GetStage()", ["client_updater", "tests/client_updater"]),
    (r"\bconstantOpacity\(\)", "GetConstantOpacity()", ["skin", "tests/skin"]),
    # Other names that would meet a type or a name of their scope.
    (r"\bprocessFigures\(", "ProcessFiguresOf(", ["tests/resource_helper"]),
    (r"\bheldBytes\(\)", "HeldByteCount()", ["resource_helper", "tests/resource_helper"]),
    (r"(\.|& )item\(", r"\1ItemAt(", ["client_updater", "tests/client_updater"]),
    (r"(\.|void )answer\(", r"\1SetAnswer(", ["tests/client_updater"]),
    (r"\bseen\(\)", "SeenRequests()", ["tests/client_updater"]),
    (r"\bdeleteBeneath\(", "RemoveBeneath(", ["resource_helper/request_handler.h", "resource_helper/request_handler.cpp"]),
    (r"\bFailed\(\)", "MarkFailed()", ["platform/resumable_download.cpp"]),
    (r"\bProbe\b", "probeSocket", ["tests/flash/flash_wiring_test.cpp"]),
    # A parameter that the renamed field `State` would meet (state = state).
    (r"SetStatus\(const std::string& text, int state\)", "SetStatus(const std::string& text, int newState)",
     ["update/update_worker.cpp"]),
    (r"\bState = state;", "State = newState;", ["update/update_worker.cpp"]),
    (r"settings\.onStateChange\(state\);", "settings.onStateChange(newState);", ["update/update_worker.cpp"]),
]


def Sources(paths):
    listed = subprocess.run(["git", "ls-files", "--", *[os.path.join(p, "*.cpp") if os.path.isdir(p) else p for p in paths],
                             *[os.path.join(p, "*.h") for p in paths if os.path.isdir(p)]],
                            cwd=ROOT, capture_output=True, text=True, check=True).stdout.split()
    return [f for f in listed if f.endswith((".cpp", ".h"))]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", action="append", default=[],
                        help="passed to check_naming.py (default: its own: build, build-bench, build-fuzz)")
    parser.add_argument("--no-fix", action="store_true", help="only the renames clang-tidy cannot do")
    args = parser.parse_args()
    changed = set()
    for pattern, replacement, paths in RENAMES:
        expression = re.compile(pattern)
        for relative in Sources(paths):
            path = os.path.join(ROOT, relative)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            renamed = expression.sub(replacement, text)
            if renamed != text:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(renamed)
                changed.add(relative)
    print(f"naming_migration: {len(changed)} files changed by hand renames")
    if args.no_fix:
        return 0
    buildDirs = [a for d in args.build_dir for a in ("--build-dir", d)]
    fixed = subprocess.run([sys.executable, os.path.join(ROOT, "scripts/check_naming.py"), *buildDirs, "--fix"]).returncode
    # Longer names can leave continuation lines out of alignment: only the lines the renames
    # touched are formatted again, against the commit the move started from.
    subprocess.run(["git", "clang-format-14", "--extensions", "cpp,h", "-f", "HEAD"], cwd=ROOT)
    return fixed


if __name__ == "__main__":
    sys.exit(main())
