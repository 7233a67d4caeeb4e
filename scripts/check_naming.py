#!/usr/bin/env python3
"""Checks the project's C++ naming style (.clang-tidy, readability-identifier-naming) over every
source file of the project's own in the build's compile_commands.json, in parallel.

  scripts/check_naming.py [--build-dir build]... [-j N] [--fix] [FILE...]

Exits 0 when every name follows the style, 1 with the offending names listed, 2 when the check
cannot run (no clang-tidy, no compile_commands.json, a file clang cannot compile). --fix applies
clang-tidy's renames (declaration and every use clang sees), corrects uses of a name still
written in its old style where clang's own correction names the same name restyled, shows renamed
members that a local or parameter now shadows, and checks again.

Names declared under Qt's `signals:` and `slots:` sections keep Qt's style and are left out here,
since clang sees them as plain methods (overrides of Qt's virtuals clang-tidy leaves alone itself).
"""

import argparse
import bisect
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
CHECK = "readability-identifier-naming"
WARNING = re.compile(r"^(?P<file>/[^:]+):(?P<line>\d+):(?P<col>\d+): (?P<level>warning|error): (?P<text>.*) \[(?P<check>[^\]]+)\]$")
QT_SECTION = re.compile(r"^\s*(?:(?:public|protected|private)\s+)?(signals|Q_SIGNALS|slots|Q_SLOTS)\s*:")
ACCESS = re.compile(r"^\s*(public|protected|private)\s*:|^\s*\}\s*;")


def Tool(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def OwnSources(buildDir, only):
    database = os.path.join(buildDir, "compile_commands.json")
    if not os.path.isfile(database):
        sys.exit(f"check_naming: {database} is missing; configure first (cmake --preset default)")
    with open(database) as f:
        entries = json.load(f)
    files = []
    for entry in entries:
        path = os.path.realpath(os.path.join(entry.get("directory", ""), entry["file"]))
        if not OwnFile(path):
            continue  # outside the repository, or generated (moc, resources)
        files.append(path)
    files = sorted(set(files))
    if only:
        wanted = {os.path.realpath(f) for f in only}
        files = [f for f in files if f in wanted]
    return files


SECTION_CACHE = {}
LINE_START_CACHE = {}


def OwnFile(path):
    """A file of the project's own, not a generated one in a build folder."""
    relative = os.path.relpath(path, ROOT)
    return not relative.startswith("..") and not relative.split(os.sep)[0].startswith("build")


def QtSectionLines(path):
    """The lines of `path` that lie inside a signals or slots section."""
    cache = SECTION_CACHE
    if path not in cache:
        lines = set()
        inside = False
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, text in enumerate(f, 1):
                    if QT_SECTION.match(text):
                        inside = True
                    elif ACCESS.match(text):
                        inside = False
                    elif inside:
                        lines.add(number)
        except OSError:
            pass
        cache[path] = lines
    return cache[path]


def OffsetLine(path, offset):
    cache = LINE_START_CACHE
    if path not in cache:
        with open(path, "rb") as f:
            data = f.read()
        starts = [0] + [i + 1 for i, b in enumerate(data) if b == 0x0A]
        cache[path] = starts
    return bisect.bisect_right(cache[path], offset)


SHADOWING = ["--checks=-*,clang-diagnostic-shadow*,clang-diagnostic-self-assign*," + CHECK,
             "--extra-arg=-Wshadow", "--extra-arg=-Wshadow-field-in-constructor-modified",
             "--extra-arg=-Wshadow-uncaptured-local", "--extra-arg=-Wself-assign"]


def RunOne(clangTidy, buildDir, path, fixesDir, index, shadowing):
    command = [clangTidy, "-p", buildDir, "--quiet", "--extra-arg=-ferror-limit=0"]
    command += SHADOWING if shadowing else [f"--checks=-*,{CHECK}"]
    if fixesDir:
        command.append(f"--export-fixes={os.path.join(fixesDir, f'{index}.yaml')}")
    command.append(path)
    result = subprocess.run(command, capture_output=True, text=True)
    return path, result.stdout + result.stderr


def Check(clangTidy, files, jobs, fixesDir=None, shadowing=False):
    """Runs clang-tidy over `files`: the names out of style (or with `shadowing`, the shadowing
    warnings) by place, the compiler errors, and the errors that are uses of a name in its old
    style (which --fix corrects)."""
    findings = {}
    errors = []
    corrections = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        runs = [pool.submit(RunOne, clangTidy, buildDir, f, fixesDir, i, shadowing)
                for i, (f, buildDir) in enumerate(sorted(files.items()))]
        for run in concurrent.futures.as_completed(runs):
            source, output = run.result()
            for line in output.splitlines():
                match = WARNING.match(line)
                if not match:
                    continue
                where = (os.path.realpath(match["file"]), int(match["line"]), int(match["col"]))
                wanted = (match["check"].startswith("clang-diagnostic-") and match["level"] == "warning"
                          if shadowing else match["check"] == CHECK)
                if wanted:
                    if OwnFile(where[0]) and where[1] not in QtSectionLines(where[0]):
                        findings[where] = match["text"]
                elif match["level"] == "error":
                    (corrections if SameNameRestyled(match["text"]) else errors).append(f"{source}: {line}")
    return findings, errors, sorted(set(corrections))


def StyleFree(name):
    if re.match(r"k[A-Z0-9]", name):
        name = name[1:]
    return name.replace("_", "").lower()


def SameNameRestyled(message):
    """Whether a compiler error is a use of a name written in its old style, which clang's
    correction ("no member named 'State' ...; did you mean 'state'?") gives the declaration's
    new style: the one error --fix corrects. Any other correction is left for a person."""
    if "did you mean" not in message:
        return False
    names = re.findall(r"'([^']+)'", message)
    return len(names) >= 2 and names[0] != names[-1] and StyleFree(names[0]) == StyleFree(names[-1])


NAME_IN_MESSAGE = re.compile(r"'([^']+)'")


def PrefixedName(old, new):
    """clang-tidy 14 takes the k of a name such as `key` for the prefix and makes it `kEy`."""
    if old[:1] == "k" and new == "k" + old[1:2].upper() + old[2:]:
        return "k" + old[:1].upper() + old[1:]
    return new


def FilterFixes(fixesDir, renamedTo):
    """Keeps the exported renames of names outside Qt's signals and slots sections, in the
    project's own files; adds the new names to `renamedTo`."""
    import yaml  # python3-yaml, needed by --fix alone
    for name in os.listdir(fixesDir):
        path = os.path.join(fixesDir, name)
        with open(path) as f:
            document = yaml.safe_load(f) or {}
        kept = []
        for diagnostic in document.get("Diagnostics") or []:
            message = diagnostic["DiagnosticMessage"]
            buildDir = diagnostic.get("BuildDirectory", "")
            message["FilePath"] = os.path.join(buildDir, message.get("FilePath") or "")
            for replacement in message.get("Replacements") or []:
                replacement["FilePath"] = os.path.join(buildDir, replacement["FilePath"])
            if diagnostic.get("DiagnosticName") == "clang-diagnostic-error":
                if not SameNameRestyled(message.get("Message", "")):
                    continue
            elif diagnostic.get("DiagnosticName") != CHECK:
                continue
            where = os.path.realpath(message.get("FilePath") or "")
            if not os.path.isfile(where) or not OwnFile(where):
                continue
            if OffsetLine(where, message["FileOffset"]) in QtSectionLines(where):
                continue
            # Generated files (moc) are made again from the renamed headers.
            message["Replacements"] = [r for r in message.get("Replacements") or []
                                       if OwnFile(os.path.realpath(r["FilePath"]))]
            named = NAME_IN_MESSAGE.search(message.get("Message", ""))
            if named:
                for replacement in message["Replacements"]:
                    replacement["ReplacementText"] = PrefixedName(named[1], replacement["ReplacementText"])
                    renamedTo.add(replacement["ReplacementText"])
            kept.append(diagnostic)
        document["Diagnostics"] = kept
        with open(path, "w") as f:
            yaml.safe_dump(document, f)


def IdentifierAt(where):
    path, line, col = where
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read().split("\n")[line - 1]
    match = re.match(r"\w+", text[col - 1:])
    return match[0] if match else ""


def Report(findings):
    for (path, line, col), text in sorted(findings.items()):
        print(f"{os.path.relpath(path, ROOT)}:{line}:{col}: {text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", action="append",
                        help="a configured build folder (repeatable; default: build, and build-bench and "
                        "build-fuzz where configured)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--fix", action="store_true", help="apply the renames, then check again")
    parser.add_argument("--root", help="the tree whose sources count as own (default: this repository)")
    parser.add_argument("files", nargs="*", help="only these sources (default: every own source)")
    args = parser.parse_args()
    global ROOT
    if args.root:
        ROOT = os.path.realpath(args.root)

    clangTidy = Tool("clang-tidy-14", "clang-tidy")
    if not clangTidy:
        print("check_naming: clang-tidy is not installed (bash scripts/install-deps.sh); the naming check cannot run",
              file=sys.stderr)
        return 2
    applyReplacements = Tool("clang-apply-replacements-14", "clang-apply-replacements")
    if args.fix and not applyReplacements:
        print("check_naming: clang-apply-replacements is not installed; --fix cannot run", file=sys.stderr)
        return 2
    # The benchmarks and the fuzz targets are built only in builds of their own.
    buildDirs = args.build_dir or [os.path.join(ROOT, "build")] + [
        d for d in [os.path.join(ROOT, "build-bench"), os.path.join(ROOT, "build-fuzz")]
        if os.path.isfile(os.path.join(d, "compile_commands.json"))]
    files = {}
    for buildDir in buildDirs:
        for path in OwnSources(os.path.realpath(buildDir), args.files):
            files.setdefault(path, os.path.realpath(buildDir))
    if not files:
        print("check_naming: no source to check", file=sys.stderr)
        return 2

    # Renames that meet at one place (a hiding method calling the one it hides) come apart in
    # one pass and are taken in the next; uses corrected in one pass may show further ones.
    passes = 0
    renamedTo = set()
    while args.fix and passes < 5:
        passes += 1
        with tempfile.TemporaryDirectory(prefix="check-naming-") as fixesDir:
            findings, errors, corrections = Check(clangTidy, files, args.jobs, fixesDir)
            if errors:
                print("\n".join(errors), file=sys.stderr)
                print("check_naming: clang could not compile the files above; nothing more was changed",
                      file=sys.stderr)
                return 2
            if not findings and not corrections:
                break
            FilterFixes(fixesDir, renamedTo)
            subprocess.run([applyReplacements, "--remove-change-desc-files", fixesDir], check=True)
        SECTION_CACHE.clear()
        LINE_START_CACHE.clear()
        for correction in corrections:
            print(f"corrected: {correction}")
        print(f"check_naming: {len(findings)} names renamed, {len(corrections)} uses of old names corrected")

    if renamedTo:
        # A renamed member can meet a parameter or local of the same name (a field `State`
        # become `state` inside SetStatus(int state)): the code still compiles, and means
        # something else. Such places are shown for a look by hand.
        shadows, _, _ = Check(clangTidy, files, args.jobs, shadowing=True)
        shadows = {where: text for where, text in shadows.items()
                   if "itself" in text or IdentifierAt(where) in renamedTo}
        if shadows:
            Report(shadows)
            print(f"check_naming: {len(shadows)} renamed names now shadow a member or assign to themselves; "
                  "rename the local or parameter by hand", file=sys.stderr)
            return 1

    findings, errors, corrections = Check(clangTidy, files, args.jobs)
    if errors or corrections:
        print("\n".join(errors + corrections), file=sys.stderr)
        print("check_naming: clang could not compile the files above"
              + ("; --fix corrects the uses of old names" if corrections else ""), file=sys.stderr)
        return 2
    if findings:
        Report(findings)
        print(f"check_naming: {len(findings)} names do not follow the naming style (docs/naming.md); "
              "scripts/check_naming.py --fix renames them", file=sys.stderr)
        return 1
    print(f"check_naming: {len(files)} sources follow the naming style")
    return 0


if __name__ == "__main__":
    sys.exit(main())
