#!/usr/bin/env python3
# sandbox: --no-keyring
"""The one-shot sign-in modes of the real binary against a Secret Service that misbehaves: a small fake on
the real D-Bus protocol that offers only the plain session and whose prompts never complete."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
from signin import signin_dir  # noqa: E402

TOKEN = "refresh.Token-0123456789/+=~_abcdef"
VALID = '{"v":1,"user_id":"u-7","refresh_token":"%s","updated_at":1700000000000}' % TOKEN


class FakeService:
    def __init__(self, *flags):
        self.log = os.path.join(e2e.sandbox_dir(), "fake-secret-service.log")
        open(self.log, "w").close()
        program = e2e.binary("desktop-shell/shared-signin/tests/keyring/signin_fake_secret_service")
        self.popen = subprocess.Popen([program, "--log", self.log] + list(flags), stdout=subprocess.PIPE,
                                      stdin=subprocess.DEVNULL)
        line = self.popen.stdout.readline()
        assert line == b"ready\n", line

    def calls(self):
        with open(self.log) as f:
            return [line.split()[0] for line in f]

    def stop(self):
        self.popen.terminate()
        self.popen.wait(10)
        self.popen.stdout.close()


class FakeServiceModes(unittest.TestCase):
    def setUp(self):
        e2e.clear_requests()
        e2e.set_routes([{"method": "POST", "path": "/api/auth/logout", "status": 200, "body": "{}"}])
        os.makedirs(signin_dir(), exist_ok=True)
        with open(os.path.join(signin_dir(), "signed-out-at"), "w") as f:
            f.write("42\n")

    def start(self, *flags):
        self.service = FakeService(*flags)
        self.addCleanup(self.service.stop)

    def mode(self, flag):
        start = time.monotonic()
        r = e2e.run([e2e.binary(), flag], timeout=60)
        self.took = time.monotonic() - start
        out, err = r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")
        self.assertNotIn(TOKEN, out + err)
        return out, err, r.returncode

    def assert_dismissed(self):
        # The service logs the call a moment after it was sent.
        e2e.wait_for(lambda: self.service.calls()[-2:] == ["Prompt.Prompt", "Prompt.Dismiss"], 2,
                     what="the prompt's Dismiss after %s" % self.service.calls())
        open(self.service.log, "w").close()

    def assert_nothing_changed(self):
        with open(os.path.join(signin_dir(), "signed-out-at")) as f:
            self.assertEqual(f.read(), "42\n")
        self.assertEqual(os.listdir(signin_dir()), ["signed-out-at"])
        self.assertEqual(e2e.read_requests(), [])

    def test_an_unlock_prompt_that_never_completes_ends_both_modes_at_the_keyring_limit(self):
        self.start("--secret", VALID, "--locked")
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed out\n", "", 0))
        self.assertGreaterEqual(self.took, 4.9)
        self.assertLess(self.took, 7)
        # The prompt was dismissed when the limit came, before the mode ended.
        self.assert_dismissed()

        self.assertEqual(self.mode("--vandik-signout"), ("", "shared sign-in: sign-out failed (no-vault)\n", 2))
        self.assertLess(self.took, 7)
        # The device lock went with the mode.
        self.assert_nothing_changed()
        self.assert_dismissed()

    def test_a_plain_session_is_refused_and_the_secret_never_crosses_the_bus(self):
        self.start("--secret", VALID)
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed out\n", "", 0))
        self.assertLess(self.took, 3)
        self.assertEqual(self.mode("--vandik-signout"), ("", "shared sign-in: sign-out failed (no-vault)\n", 2))
        self.assertLess(self.took, 3)
        calls = self.service.calls()
        self.assertIn("Service.SearchItems", calls)
        self.assertNotIn("Service.GetSecrets", calls)
        self.assertNotIn("Item.GetSecret", calls)
        self.assertNotIn("Item.Delete", calls)
        self.assert_nothing_changed()

    def test_the_fake_serves_the_item_when_a_plain_session_would_be_taken(self):
        # The double itself: secret-tool, which accepts a plain session, reads the item from it.
        self.start("--secret", VALID)
        r = e2e.run(["secret-tool", "lookup", "service", "io.vandik.desktop.signin", "username", "shared"])
        self.assertEqual((r.returncode, r.stdout.decode()), (0, VALID))
        self.assertIn("Service.GetSecrets", self.service.calls())


if __name__ == "__main__":
    e2e.main()
