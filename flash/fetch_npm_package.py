#!/usr/bin/env python3
"""Fetches one pinned npm package by name through the npm client, checks the tarball against
its pinned sha512 integrity, and copies the chosen files out of it.

The tarball is kept in the cache folder, so a rebuild (also one without network) reuses it;
a cached tarball that does not match the pin is fetched again, and a fetched one that does
not match fails the build."""
import argparse
import base64
import fnmatch
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile


def integrity_of(path):
    digest = hashlib.sha512()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return "sha512-" + base64.b64encode(digest.digest()).decode("ascii")


def fetch(spec, cache_dir, integrity, target):
    """Fetches the tarball and moves it to `target` once it matches `integrity`."""
    os.makedirs(cache_dir, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache_dir) as scratch:
        # --ignore-scripts: nothing from the package runs here.
        result = subprocess.run(
            ["npm", "pack", spec, "--ignore-scripts", "--silent", "--pack-destination", scratch],
            cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit(f"npm pack {spec} failed ({result.returncode}): {result.stderr.strip()}")
        names = [n for n in os.listdir(scratch) if n.endswith(".tgz")]
        if len(names) != 1:
            sys.exit(f"npm pack {spec} left {len(names)} tarballs, expected one")
        fetched = os.path.join(scratch, names[0])
        got = integrity_of(fetched)
        if got != integrity:
            sys.exit(f"INTEGRITY MISMATCH for {spec}: pinned {integrity}, registry gave {got}")
        os.replace(fetched, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--package", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--integrity", required=True)
    parser.add_argument("--cache", required=True, help="folder for the tarball")
    parser.add_argument("--dest", required=True, help="folder the chosen files go to")
    parser.add_argument("--files", nargs="+", required=True,
                        help="glob patterns of package paths (below package/)")
    parser.add_argument("--stamp", required=True)
    args = parser.parse_args()

    spec = f"{args.package}@{args.version}"
    cached = os.path.join(args.cache, spec.replace("/", "_").lstrip("@") + ".tgz")
    if os.path.exists(cached) and integrity_of(cached) != args.integrity:
        print(f"cached {cached} does not match the pinned integrity; fetching again")
        os.remove(cached)
    if not os.path.exists(cached):
        fetch(spec, args.cache, args.integrity, cached)

    if os.path.isdir(args.dest):
        shutil.rmtree(args.dest)
    os.makedirs(args.dest)
    copied = 0
    with tarfile.open(cached, "r:gz") as tar:
        for member in tar.getmembers():
            if not member.isfile() or not member.name.startswith("package/"):
                continue
            inner = member.name[len("package/"):]
            if not any(fnmatch.fnmatchcase(inner, pattern) for pattern in args.files):
                continue
            # Flat copy: a name can never leave the destination folder.
            target = os.path.join(args.dest, os.path.basename(inner))
            with tar.extractfile(member) as src, open(target, "wb") as dst:
                shutil.copyfileobj(src, dst)
            copied += 1
    if copied == 0:
        sys.exit(f"{spec}: none of {args.files} found in the package")
    with open(args.stamp, "w") as f:
        f.write(args.integrity + "\n")


if __name__ == "__main__":
    main()
