#!/usr/bin/env python3
# sandbox: --no-bus --display
"""The one-shot sign-in modes with a real X display but no session bus: D-Bus could autolaunch a bus for
the display, and the bus a keyring daemon; the modes must start neither and answer as for no keyring."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
from signin import signin_dir  # noqa: E402

DAEMONS = ("dbus-daemon", "dbus-launch", "gnome-keyring-d", "gcr-prompter")
VALID = '{"v":1,"user_id":"u-7","refresh_token":"refresh.Token-0123456789/+=~_abcdef","updated_at":1}'


def daemons():
    """Bus and keyring processes in this sandbox, by pid."""
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid) as f:
                name = f.read().strip()
        except OSError:
            continue
        if name in DAEMONS:
            found[int(pid)] = name
    return found


class DisplayWithoutBus(unittest.TestCase):
    def setUp(self):
        self.assertIn("DISPLAY", os.environ)
        self.assertNotIn("DBUS_SESSION_BUS_ADDRESS", os.environ)

    def mode(self, flag, env=None):
        start = time.monotonic()
        r = e2e.run([e2e.binary(), flag], env=env, timeout=60)
        self.took = time.monotonic() - start
        return r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace"), r.returncode

    def test_1_neither_mode_starts_a_bus_or_a_keyring(self):
        before = daemons()
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed out\n", "", 0))
        self.assertLess(self.took, 2)
        self.assertEqual(self.mode("--vandik-signout"), ("", "shared sign-in: sign-out failed (no-vault)\n", 2))
        self.assertLess(self.took, 2)
        e2e.quiet_window(0.5, "an autolaunched bus coming up")
        self.assertEqual(daemons(), before)
        self.assertFalse(os.path.exists(os.path.join(signin_dir(), "signed-out-at")))

    # Runs after the test above, whose count of daemons its own would spoil.
    def test_2_a_bus_at_the_runtime_directory_is_used(self):
        # The one place besides the environment where GDBus looks for the session bus.
        address = "unix:path=" + os.path.join(os.environ["XDG_RUNTIME_DIR"], "bus")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        env.pop("DISPLAY")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(bus.wait, 10)
        self.addCleanup(bus.send_signal, signal.SIGTERM)
        e2e.wait_for(lambda: os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"], "bus")), 10, what="the bus")
        keyring = subprocess.run(["gnome-keyring-daemon", "--daemonize", "--unlock", "--components=secrets"],
                                 env=env, input=b"pw", capture_output=True, timeout=20)
        self.assertEqual(keyring.returncode, 0, keyring.stderr)
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "5", "org.freedesktop.secrets"], env=env, check=True)
        subprocess.run(["secret-tool", "store", "--label=seeded", "service", "io.vandik.desktop.signin",
                        "username", "shared", "target", "default"], env=env, input=VALID.encode(), check=True)
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed in\n", "", 0))


if __name__ == "__main__":
    e2e.main()
