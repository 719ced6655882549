#!/usr/bin/env python3
# sandbox: --no-bus
"""The one-shot sign-in modes of the real binary with no session bus at all: the keyring is unreachable."""
import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
from signin import signin_dir  # noqa: E402


class NoBus(unittest.TestCase):
    def setUp(self):
        self.assertNotIn("DBUS_SESSION_BUS_ADDRESS", os.environ)

    def mode(self, flag, env=None):
        start = time.monotonic()
        r = e2e.run([e2e.binary(), flag], env=env, timeout=30)
        self.took = time.monotonic() - start
        return r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace"), r.returncode

    def test_state_is_signed_out(self):
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed out\n", "", 0))

    def test_signout_is_no_vault_and_changes_nothing(self):
        os.makedirs(signin_dir(), exist_ok=True)
        with open(os.path.join(signin_dir(), "signed-out-at"), "w") as f:
            f.write("42\n")
        self.assertEqual(self.mode("--vandik-signout"), ("", "shared sign-in: sign-out failed (no-vault)\n", 2))
        with open(os.path.join(signin_dir(), "signed-out-at")) as f:
            self.assertEqual(f.read(), "42\n")
        self.assertEqual(os.listdir(signin_dir()), ["signed-out-at"])
        self.assertEqual(e2e.read_requests(), [])

    def test_a_display_without_a_bus_does_not_hang_either(self):
        # D-Bus would try to autolaunch a bus for this display; there is no X server behind it.
        env = {"DISPLAY": ":77"}
        self.assertEqual(self.mode("--vandik-signin-state", env), ("shared sign-in: signed out\n", "", 0))
        self.assertLess(self.took, 7)
        self.assertEqual(self.mode("--vandik-signout", env), ("", "shared sign-in: sign-out failed (no-vault)\n", 2))

    def test_a_bus_that_never_answers_ends_at_the_keyring_limit(self):
        # It accepts connections and says nothing, as a hung bus or an unanswered prompt would.
        path = os.path.join(e2e.sandbox_dir(), "silent-bus")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        listener.listen(8)
        env = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + path}
        try:
            self.assertEqual(self.mode("--vandik-signin-state", env), ("shared sign-in: signed out\n", "", 0))
            self.assertGreaterEqual(self.took, 5)
            self.assertLess(self.took, 9)
            self.assertEqual(self.mode("--vandik-signout", env),
                             ("", "shared sign-in: sign-out failed (no-vault)\n", 2))
            self.assertLess(self.took, 9)
            self.assertFalse(os.path.exists(os.path.join(signin_dir(), "device.lock")))
        finally:
            listener.close()


if __name__ == "__main__":
    e2e.main()
