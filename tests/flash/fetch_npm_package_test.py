"""The pinned npm fetch: a stand-in npm on PATH hands out a tarball we made, in a fresh
temporary folder; the script must verify, cache, reuse and refuse as designed."""
import base64
import hashlib
import io
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest

SCRIPT = sys.argv.pop(1)


def make_tarball(path, files):
    with tarfile.open(path, "w:gz") as tar:
        for name, data in files.items():
            info = tarfile.TarInfo("package/" + name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))


def integrity(path):
    with open(path, "rb") as f:
        return "sha512-" + base64.b64encode(hashlib.sha512(f.read()).digest()).decode()


class FetchTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.tmp.name
        self.served = os.path.join(root, "served.tgz")
        make_tarball(self.served, {"ruffle.js": b"player", "LICENSE_MIT": b"mit", "ruffle.js.map": b"map",
                                   "sub/../../escape.js": b"flat"})
        self.bin = os.path.join(root, "bin")
        os.makedirs(self.bin)
        self.npm_log = os.path.join(root, "npm.log")
        self.set_npm(working=True)
        self.cache = os.path.join(root, "cache")
        self.dest = os.path.join(root, "dest")
        self.stamp = os.path.join(root, "stamp")

    def tearDown(self):
        self.tmp.cleanup()

    def set_npm(self, working):
        # "npm pack SPEC ... --pack-destination DIR" copies the served tarball into DIR.
        body = ('#!/bin/sh\necho "$@" >> %s\n' % self.npm_log +
                ('while [ "$1" != "--pack-destination" ]; do shift; done\ncp %s "$2/pkg-1.0.0.tgz"\n' % self.served
                 if working else 'echo "network down" >&2\nexit 1\n'))
        path = os.path.join(self.bin, "npm")
        with open(path, "w") as f:
            f.write(body)
        os.chmod(path, 0o755)

    def run_fetch(self, pin):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        return subprocess.run([sys.executable, SCRIPT, "--package", "@scope/pkg", "--version", "1.0.0",
                               "--integrity", pin, "--cache", self.cache, "--dest", self.dest,
                               "--stamp", self.stamp, "--files", "*.js", "LICENSE*"],
                              env=env, capture_output=True, text=True)

    def npm_calls(self):
        if not os.path.exists(self.npm_log):
            return 0
        with open(self.npm_log) as f:
            return len(f.read().splitlines())

    def test_matching_tarball_is_cached_and_only_chosen_files_land_flat(self):
        result = self.run_fetch(integrity(self.served))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.dest)), ["LICENSE_MIT", "escape.js", "ruffle.js"])
        self.assertTrue(os.path.exists(self.stamp))
        self.assertFalse(os.path.exists(os.path.join(self.tmp.name, "escape.js")))
        # Offline re-build: the cached tarball is used, npm is not asked again.
        self.set_npm(working=False)
        result = self.run_fetch(integrity(self.served))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.npm_calls(), 1)

    def test_mismatch_fails_clearly_and_leaves_nothing(self):
        wrong = "sha512-" + base64.b64encode(b"\0" * 64).decode()
        result = self.run_fetch(wrong)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("INTEGRITY MISMATCH for @scope/pkg@1.0.0", result.stderr)
        self.assertFalse(os.path.exists(self.dest))
        self.assertFalse(os.path.exists(self.stamp))
        self.assertEqual([n for n in os.listdir(self.cache) if n.endswith(".tgz")], [])

    def test_damaged_cached_tarball_is_fetched_again(self):
        self.assertEqual(self.run_fetch(integrity(self.served)).returncode, 0)
        cached = [os.path.join(self.cache, n) for n in os.listdir(self.cache) if n.endswith(".tgz")][0]
        with open(cached, "ab") as f:
            f.write(b"junk")
        result = self.run_fetch(integrity(self.served))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.npm_calls(), 2)
        self.assertEqual(integrity(cached), integrity(self.served))

    def test_npm_failure_is_reported(self):
        self.set_npm(working=False)
        result = self.run_fetch(integrity(self.served))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("npm pack @scope/pkg@1.0.0 failed", result.stderr)


if __name__ == "__main__":
    unittest.main()
