#!/usr/bin/env python3
"""scripts/check_naming.py on a small tree in a fresh temporary folder, with the repository's
.clang-tidy: names out of style are listed, --fix renames them with their uses (and gets the
k of a name like `key` right), leaves Qt's signals section alone, corrects code written against
the old names afterwards, shows a renamed field that a parameter now meets, and the check
refuses to pass without clang-tidy."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(REPO, "scripts", "check_naming.py")

WIDGET_H = """#pragma once
#define signals public
namespace quorvane {
class Widget {
public:
    int countItems() const { return itemCount; }
signals:
    void itemsChanged(int count);
private:
    int itemCount = 0;
};
constexpr int key = 3;
} // namespace quorvane
"""

USER_CPP = """#include "app/widget.h"
namespace quorvane {
int UseWidget(const Widget& w) { return w.countItems() + key; }
} // namespace quorvane
"""

LATE_CPP = """#include "app/widget.h"
namespace quorvane {
int WrittenBeforeTheRename(const Widget& w) { return w.countItems(); }
} // namespace quorvane
"""

SHADOW_CPP = """namespace quorvane {
struct Shared {
    int State = 0;
    void Set(int state) { State = state; }
};
int Read() { Shared s; s.Set(2); return s.State; }
} // namespace quorvane
"""


class NamingCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="naming-check-")
        self.addCleanup(shutil.rmtree, self.root)
        shutil.copy(os.path.join(REPO, ".clang-tidy"), self.root)
        # Headers count as the project's own in its folders (.clang-tidy's HeaderFilterRegex).
        os.mkdir(os.path.join(self.root, "app"))

    def Write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)

    def Read(self, name):
        with open(os.path.join(self.root, name)) as f:
            return f.read()

    def Compile(self, *sources):
        entries = [{"directory": self.root, "file": s, "command": f"clang++ -std=c++20 -I{self.root} -c {s}"}
                   for s in sources]
        self.Write("compile_commands.json", json.dumps(entries))

    def Run(self, *args, env=None):
        return subprocess.run([sys.executable, CHECK, "--root", self.root, "--build-dir", self.root, "-j", "2", *args],
                              capture_output=True, text=True, env=env, timeout=100)

    def testListsRenamesAndCorrectsButLeavesSignals(self):
        self.Write("app/widget.h", WIDGET_H)
        self.Write("user.cpp", USER_CPP)
        self.Compile("user.cpp")
        check = self.Run()
        self.assertEqual(check.returncode, 1, check.stdout + check.stderr)
        for name in ["'countItems'", "'itemCount'", "'key'"]:
            self.assertIn(name, check.stdout)
        self.assertNotIn("itemsChanged", check.stdout)

        fix = self.Run("--fix")
        self.assertEqual(fix.returncode, 0, fix.stdout + fix.stderr)
        header = self.Read("app/widget.h")
        for expected in ["int CountItems() const { return itemCount_; }", "int itemCount_ = 0;",
                         "constexpr int kKey = 3;", "void itemsChanged(int count);"]:
            self.assertIn(expected, header)
        self.assertIn("return w.CountItems() + kKey;", self.Read("user.cpp"))

        # Code written against the old name, after the rename.
        self.Write("late.cpp", LATE_CPP)
        self.Compile("user.cpp", "late.cpp")
        self.assertEqual(self.Run().returncode, 2, "a use of an old name does not compile")
        fix = self.Run("--fix")
        self.assertEqual(fix.returncode, 0, fix.stdout + fix.stderr)
        self.assertIn("return w.CountItems();", self.Read("late.cpp"))

    def testRenamedFieldThatAParameterMeetsIsShown(self):
        self.Write("shared.cpp", SHADOW_CPP)
        self.Compile("shared.cpp")
        fix = self.Run("--fix")
        self.assertEqual(fix.returncode, 1, fix.stdout + fix.stderr)
        self.assertIn("shared.cpp:4:", fix.stdout)
        self.assertIn("rename the local or parameter by hand", fix.stderr)

    def testWithoutClangTidyTheCheckFails(self):
        self.Write("user.cpp", "int main() { return 0; }\n")
        self.Compile("user.cpp")
        check = self.Run(env={"PATH": os.path.join(self.root, "no-tools")})
        self.assertEqual(check.returncode, 2)
        self.assertIn("clang-tidy is not installed", check.stderr)


if __name__ == "__main__":
    unittest.main()
