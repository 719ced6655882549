#!/usr/bin/env python3
"""The room check passes on the tree as it is and fails on each kind of planted breach."""
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-rooms.py"
ROOMS = ["desktop-shell", "src", "config", "bench", "tests/support"]


def run_check(tree):
    return subprocess.run([sys.executable, str(CHECK), str(tree)], capture_output=True, text=True)


class RoomCheck(unittest.TestCase):
    def fresh_tree(self):
        tree = Path(tempfile.mkdtemp(prefix="rooms-"))
        self.addCleanup(shutil.rmtree, tree)
        for room in ROOMS:
            shutil.copytree(ROOT / room, tree / room, ignore=shutil.ignore_patterns("build*", "__pycache__"))
        return tree

    def assert_planted_fails(self, cases):
        for name, rel, text, fault in cases:
            with self.subTest(name):
                tree = self.fresh_tree()
                (tree / rel).parent.mkdir(parents=True, exist_ok=True)
                with open(tree / rel, "a") as f:
                    f.write(text)
                r = run_check(tree)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(rel, r.stdout)
                self.assertIn(fault, r.stdout)

    def test_the_tree_as_it_is_passes(self):
        r = run_check(self.fresh_tree())
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_planted_includes_fail(self):
        cases = [
            ("toolkit in product code", "src/main/gui/planted.cpp", "#include <gtk/gtk.h>\n", "GTK and WebKit"),
            ("WebKit in the window layer's interface", "src/shell/include/shell/planted.hpp",
             "#include <webkit2/webkit2.h>\n", "GTK and WebKit"),
            ("window layer in the sign-in library", "desktop-shell/shared-signin/src/planted.cpp",
             '#include "shell/app.hpp"\n', "may not see shell/"),
            ("product header in the window layer", "src/shell/src/planted.cpp",
             "#include <vandik_core/startup.hpp>\n", "may not see vandik_core/"),
            ("a file of another room by a relative path", "src/shell/src/planted.cpp",
             '#include "../../main/gui/setup_app.hpp"\n', "reaches into src/main"),
            ("libcurl in the sign-in library's interface", "desktop-shell/shared-signin/include/shared_signin/planted.hpp",
             "#include <curl/curl.h>\n", "loaded at run time"),
            ("libcurl in product code", "src/signin/src/planted.cpp", "#include <curl/curl.h>\n", "loaded at run time"),
        ]
        self.assert_planted_fails(cases)

    def test_planted_link_lines_fail(self):
        cases = [
            ("toolkit linked by the sign-in library", "desktop-shell/shared-signin/CMakeLists.txt",
             "target_link_libraries(shared_signin PRIVATE PkgConfig::GTK)\n", "which desktop-shell/shared-signin may not"),
            ("window layer linked by the executable", "src/main/CMakeLists.txt",
             "target_link_libraries(vandik-teralune\n  PRIVATE vandik_shell)\n", "must stay free of the window layer"),
            ("product linked by the window layer", "src/shell/CMakeLists.txt",
             "target_link_libraries(vandik_shell PRIVATE vandik_main_core)\n", "which src/shell may not"),
        ]
        self.assert_planted_fails(cases)


if __name__ == "__main__":
    unittest.main()
