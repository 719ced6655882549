#!/usr/bin/env python3
# sandbox: --display
"""Start-up of the real program: which address the main window opens, the flags, the sign-in switch."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
from e2e import PANEL_PATH, start_shell, wait_loaded  # noqa: E402


def page_gets():
    return [r for r in e2e.read_requests() if r["method"] == "GET"]


class StartAddress(unittest.TestCase):
    """Each row: the arguments, and the request the double must see (scheme, host, port, path)."""

    CASES = [
        ("no_argument", [], ("https", "app.vandik.io", 443, PANEL_PATH)),
        ("platform_host_other_port_and_path", ["https://app.vandik.io:8443/games/x?level=3#top"],
         ("https", "app.vandik.io", 8443, "/games/x?level=3")),
        ("foreign_host", ["https://evil.test/app/teralune"], ("https", "app.vandik.io", 443, PANEL_PATH)),
        ("subdomain_of_platform_host", ["https://x.vandik.io/"], ("https", "app.vandik.io", 443, PANEL_PATH)),
        ("plain_http_on_platform_host", ["http://app.vandik.io/x"], ("https", "app.vandik.io", 443, PANEL_PATH)),
        ("later_arguments_ignored", ["https://evil.test/", "https://app.vandik.io/second"],
         ("https", "app.vandik.io", 443, PANEL_PATH)),
        ("signout_flag_with_value_is_no_flag", ["--vandik-signout=now"],
         ("https", "app.vandik.io", 443, PANEL_PATH)),
        ("not_utf8_argument", [b"https://app.vandik.io/\xff\xfe".decode("utf-8", "surrogateescape")],
         ("https", "app.vandik.io", 443, PANEL_PATH)),
    ]

    def test_the_window_opens_the_chosen_address(self):
        for name, args, want in self.CASES:
            with self.subTest(name):
                e2e.clear_requests()
                with start_shell(args, name=name) as shell:
                    wait_loaded(shell)
                    gets = page_gets()
                    self.assertTrue(gets, shell.stderr())
                    first = gets[0]
                    self.assertEqual((first["scheme"], first["host"], first["port"], first["path"]), want)
                    # Nothing reached a host the argument named unless the rule took it.
                    self.assertEqual([g for g in gets if g["host"] != "app.vandik.io"], [])

    def test_upper_case_scheme_opens_the_placeholder_page(self):
        e2e.clear_requests()
        with start_shell(["HTTPS://APP.VANDIK.IO/app/teralune"]) as shell:
            err = wait_loaded(shell)
            self.assertIn('window "main": page loaded', err)
            e2e.quiet_window(1, "a request to the platform")
            self.assertEqual(page_gets(), [], "the placeholder page is local: the platform sees nothing")


class LoadReport(unittest.TestCase):
    def test_a_failed_load_is_reported_and_its_error_page_is_not(self):
        # Nothing listens on that port: the load fails, and WebKit then shows its error page.
        with start_shell(["https://app.vandik.io:9999/"]) as shell:
            err = wait_loaded(shell)
            self.assertIn('window "main": page load failed', err)
            e2e.quiet_window(1.5, "a load report for the error page")
            self.assertNotIn("page loaded", shell.stderr())


class Flags(unittest.TestCase):
    def test_a_one_shot_flag_opens_no_window(self):
        for name, args in [("state_flag", ["https://app.vandik.io/x", "--vandik-signin-state"]),
                           ("both_flags", ["--vandik-signout", "--vandik-signin-state"])]:
            with self.subTest(name):
                e2e.clear_requests()
                done = e2e.run([e2e.binary(), *args], timeout=30)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(len(done.stdout.decode().strip().splitlines()), 1, done.stdout)
                self.assertEqual([g for g in page_gets() if g["path"].startswith("/app/")], [])

    def test_flag_as_argument_zero_counts(self):
        e2e.clear_requests()
        done = subprocess.run(["--vandik-signin-state"], executable=e2e.binary(), capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(done.stdout.decode().strip().splitlines()), 1, done.stdout)
        self.assertEqual(page_gets(), [])


class SigninSwitch(unittest.TestCase):
    def test_switch_off_logs_start_off(self):
        for name, value, logged in [("zero", "0", True), ("zero_with_blanks", " 0\t", True),
                                    ("one", "1", False), ("unset", None, False)]:
            with self.subTest(name):
                with start_shell(env={"VANDIK_SHARED_SIGNIN": value}, name=name) as shell:
                    err = wait_loaded(shell)
                    self.assertEqual("[vandik-signin] start: off\n" in err, logged, err)


class Library(unittest.TestCase):
    def test_missing_window_library_is_a_clear_fatal_error(self):
        e2e.clear_requests()
        alone = os.path.join(e2e.sandbox_dir(), "alone")
        os.makedirs(alone, exist_ok=True)
        program = os.path.join(alone, "vandik-teralune")
        shutil.copy(e2e.binary(), program)
        done = e2e.run([program], timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"cannot load the windowed shell", done.stderr)
        self.assertEqual(page_gets(), [])

    def test_installed_layout_finds_its_library(self):
        prefix = os.path.join(e2e.sandbox_dir(), "prefix")
        done = e2e.run(["cmake", "--install", e2e.BUILD_DIR, "--prefix", prefix, "--component", "Unspecified"],
                       timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.exists(os.path.join(prefix, "lib/vandik-teralune/libvandik-teralune-gui.so")))
        e2e.clear_requests()
        with e2e.Proc([os.path.join(prefix, "bin/vandik-teralune")], name="installed") as shell:
            wait_loaded(shell)
            self.assertEqual(page_gets()[0]["path"], PANEL_PATH)

    def test_no_display_is_a_fatal_error(self):
        done = e2e.run([e2e.binary()], env={"DISPLAY": None}, timeout=30)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"error while running vandik desktop shell: cannot open display", done.stderr)


if __name__ == "__main__":
    e2e.main()
