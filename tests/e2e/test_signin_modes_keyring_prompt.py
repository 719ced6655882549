#!/usr/bin/env python3
# sandbox: --display
"""The one-shot sign-in modes against the real gnome-keyring when its login collection is locked and a
display is there: the keyring shows "Unlock Login Keyring", and nobody answers it, or the daemon stops
answering altogether. Each mode ends at its 5 s keyring limit with its keyring-failure line."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
from signin import signin_dir  # noqa: E402

SERVICE = "io.vandik.desktop.signin"
TOKEN = "refresh.Token-0123456789/+=~_abcdef"
VALID = '{"v":1,"user_id":"u-7","refresh_token":"%s","updated_at":1700000000000}' % TOKEN


def pids_of(name):
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/comm" % pid) as f:
                    if f.read().strip() == name:
                        found.append(int(pid))
            except OSError:
                pass
    return found


def prompt_shown():
    r = e2e.run(["xwininfo", "-root", "-children"])
    return "Unlock Login Keyring" in r.stdout.decode("utf-8", "replace")


class KeyringPrompt(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The prompter is started by the bus, which must hand it the display.
        subprocess.run(["dbus-update-activation-environment", "DISPLAY=" + os.environ["DISPLAY"]], check=True)

    def setUp(self):
        # Unlocked again for the next test: a replacing daemon, given the sandbox's password.
        self.addCleanup(lambda: subprocess.run(
            "printf pw | gnome-keyring-daemon --replace --daemonize --unlock --components=secrets >/dev/null && "
            "gdbus wait --session --timeout 5 org.freedesktop.secrets", shell=True, check=True, timeout=30))
        e2e.run(["secret-tool", "clear", "service", SERVICE])
        r = e2e.run(["secret-tool", "store", "--label=seeded", "service", SERVICE, "username", "shared",
                     "target", "default"], stdin=VALID.encode())
        self.assertEqual(r.returncode, 0, r.stderr)
        e2e.clear_requests()
        os.makedirs(signin_dir(), exist_ok=True)
        with open(os.path.join(signin_dir(), "signed-out-at"), "w") as f:
            f.write("42\n")
        r = e2e.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                     "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                     "['/org/freedesktop/secrets/collection/login']"])
        self.assertEqual(r.returncode, 0, r.stderr)
        [self.keyring] = pids_of("gnome-keyring-d")

    def run_mode(self, flag, stop_keyring):
        start = time.monotonic()
        proc = e2e.Proc([e2e.binary(), flag], name="mode")
        self.addCleanup(proc.stop)
        e2e.wait_for(prompt_shown, 10, what="the unlock prompt")
        if stop_keyring:
            os.kill(self.keyring, signal.SIGSTOP)
            self.addCleanup(os.kill, self.keyring, signal.SIGCONT)
        status = proc.wait(30)
        took = time.monotonic() - start
        self.assertGreaterEqual(took, 4.5)
        self.assertLess(took, 7)
        self.assertNotIn(TOKEN, proc.stdout() + proc.stderr())
        return proc.stdout(), proc.stderr(), status

    def assert_nothing_changed(self):
        with open(os.path.join(signin_dir(), "signed-out-at")) as f:
            self.assertEqual(f.read(), "42\n")
        self.assertEqual(os.listdir(signin_dir()), ["signed-out-at"])
        self.assertEqual(e2e.read_requests(), [])

    def test_state_ends_when_the_daemon_stops_answering_under_its_prompt(self):
        self.assertEqual(self.run_mode("--vandik-signin-state", stop_keyring=True),
                         ("shared sign-in: signed out\n", "", 0))

    def test_signout_ends_when_the_daemon_stops_answering_under_its_prompt(self):
        self.assertEqual(self.run_mode("--vandik-signout", stop_keyring=True),
                         ("", "shared sign-in: sign-out failed (no-vault)\n", 2))
        self.assert_nothing_changed()

    def test_a_prompt_nobody_answers_ends_both_modes_and_goes_away(self):
        self.assertEqual(self.run_mode("--vandik-signin-state", stop_keyring=False),
                         ("shared sign-in: signed out\n", "", 0))
        self.assertEqual(self.run_mode("--vandik-signout", stop_keyring=False),
                         ("", "shared sign-in: sign-out failed (no-vault)\n", 2))
        self.assert_nothing_changed()
        # The mode dismissed its prompt when it gave up.
        e2e.wait_for(lambda: not prompt_shown(), 10, what="the prompt to close")


if __name__ == "__main__":
    e2e.main()
