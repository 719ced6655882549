#!/usr/bin/env python3
# sandbox: --wm
"""The sign-out watchers of the real binary: a sign-out everywhere in one shell (or the command-line mode)
puts every other shell of the account back on its start address with its data cleared, within about
1.5 s or at once on a focus gain; markers that are not newer change nothing."""
import ctypes
import json
import os
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
import signin  # noqa: E402

REACTED = "[vandik-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n"


def driver_gets(run):
    return [r for r in e2e.read_requests() if r["method"] == "GET" and r["path"] == "/signin/driver.html?run=" + run]


def window_of(shell):
    out = e2e.wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(shell.popen.pid)],
                                              capture_output=True, text=True).stdout.split(), 20,
                       what="the shell's window")
    return out[-1]


def activate(window):
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, timeout=10)


class Watchers(unittest.TestCase):
    def setUp(self):
        signin.fresh_state()

    def start(self, run, env=None):
        shell = e2e.start_shell([signin.driver_address(run)], env=env, name=run)
        self.addCleanup(shell.stop)
        signin.wait_load(run)
        return shell

    def assert_reset(self, shell, run, loads_before):
        """The shell logged one reaction and opened its start address again, without its cookies."""
        e2e.wait_for(lambda: REACTED in shell.stderr(), 3.5, what="the reaction of %s" % run)
        again = signin.wait_load(run, loads_before + 1, timeout=10)
        self.assertEqual(again["href"], signin.driver_address(run))
        self.assertEqual(again["panel_url"], signin.driver_address(run))
        self.assertIsNone(e2e.header(driver_gets(run)[-1], "Cookie"), "the window's cookies are gone")
        self.assertEqual(shell.stderr().count(REACTED), 1)

    def test_a_signout_elsewhere_resets_every_other_shell(self):
        a, b = self.start("a"), self.start("b")
        # The page's cookie reaches the platform before the sign-out.
        signin.Driver(a, "a").call("vandik_signin_state")
        plans = [r for r in e2e.read_requests() if r["path"] == "/plan/a/next.json"]
        self.assertIn("probe=a", e2e.header(plans[-1], "Cookie") or "")
        e2e.wait_for(lambda: e2e.run([e2e.binary(), "--vandik-signout"]).returncode == 0, 10, what="the sign-out")
        self.assert_reset(a, "a", 1)
        self.assert_reset(b, "b", 1)
        signin.assert_no_secret_in(self, a.stderr(), b.stderr())

    def test_forget_in_one_shell_resets_the_other(self):
        signin.store_item()
        a = self.start("a")
        b = self.start("b")
        self.assertEqual(signin.Driver(a, "a").call("vandik_signin_forget"), {"ok": True, "value": True})
        self.assert_reset(b, "b", 1)
        self.assert_reset(a, "a", 1)

    def test_markers_that_are_not_newer_change_nothing(self):
        signin.write_marker("1000\n")
        shell = self.start("quiet")
        for name, write in [("equal", lambda: signin.write_marker("1000\n")),
                            ("older", lambda: signin.write_marker("999\n")),
                            ("deleted", lambda: os.remove(os.path.join(signin.signin_dir(), "signed-out-at"))),
                            ("not_a_number", lambda: signin.write_marker("abc\n"))]:
            with self.subTest(name):
                write()
                if name == "deleted":
                    # An absent marker is never opened, so no read of it can be waited for.
                    e2e.quiet_window(3.2, "a reaction to the deleted marker (two watcher rounds)")
                else:
                    # The second read after the write comes after whatever the first one led to.
                    with Opens(signin.signin_dir(), "signed-out-at") as opens:
                        opens.wait(5)
                        opens.wait(5)
                self.assertNotIn(REACTED, shell.stderr())
                self.assertEqual(len(signin.loads("quiet")), 1)
        # The watcher was alive all along: a newer marker is taken.
        signin.write_marker("1001\n")
        self.assert_reset(shell, "quiet", 1)

    def test_a_focus_gain_checks_at_once(self):
        home_a = os.path.join(e2e.sandbox_dir(), "home-a")
        os.makedirs(home_a, exist_ok=True)
        # A marker to read: an absent one is never opened.
        signin.write_marker("5\n", home=home_a)
        a = self.start("a", env={"HOME": home_a})
        b = self.start("b")
        window_a, window_b = window_of(a), window_of(b)
        activate(window_b)
        with Opens(signin.signin_dir(home_a), "signed-out-at") as opens:
            # Right after the watcher thread of A has read the marker, its next read is 1.5 s away.
            opens.wait(5)
            checked = time.monotonic()
            signin.write_marker("%d\n" % (time.time() * 1000 + 5000), home=home_a)
            activate(window_a)
            e2e.wait_for(lambda: REACTED in a.stderr(), 5, what="the reaction on focus")
            self.assertLess(time.monotonic() - checked, 1.2, "the focus hook, not the thread, reacted")
        self.assertEqual(signin.wait_load("a", 2, timeout=10)["href"], signin.driver_address("a"))
        self.assertNotIn(REACTED, b.stderr())

    def test_closing_the_main_window_ends_the_shell(self):
        shell = self.start("close")
        window = window_of(shell)
        activate(window)
        # The window manager's close: the window is asked to close, as a user closes it.
        subprocess.run(["xdotool", "key", "alt+F4"], check=True, timeout=10)
        self.assertEqual(shell.wait(10), 0, shell.stderr())


class Opens:
    """inotify on one file of a directory: tells when someone opens it."""

    IN_OPEN = 0x20

    def __init__(self, directory, name):
        os.makedirs(directory, exist_ok=True)
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        assert self.fd >= 0
        assert self.libc.inotify_add_watch(self.fd, directory.encode(), self.IN_OPEN) >= 0
        self.name = name.encode()

    def wait(self, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                data = os.read(self.fd, 4096)
            except BlockingIOError:
                time.sleep(0.005)
                continue
            offset = 0
            while offset < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0")
                offset += 16 + length
                if name == self.name:
                    return
        raise AssertionError("nobody opened %s" % self.name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.close(self.fd)


if __name__ == "__main__":
    e2e.main()
