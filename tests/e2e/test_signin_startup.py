#!/usr/bin/env python3
# sandbox: --display
"""The shared sign-in at start-up, with the real binary, a real gnome-keyring and the double: the ticket
hand-off, and every way it is not made (each told by its log line, the keyring afterwards and the address
the main window loads)."""
import json
import os
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
import signin  # noqa: E402
from e2e import PANEL, PANEL_PATH  # noqa: E402

HANDOFF = "[vandik-signin] start: shared session \u2192 ticket hand-off\n"


def own(word):
    return "[vandik-signin] start: own sign-in (%s)\n" % word


def page_gets():
    return [r for r in e2e.read_requests() if r["method"] == "GET" and not r["path"].startswith("/plan/")]


class Startup(unittest.TestCase):
    def setUp(self):
        signin.fresh_state()

    def start(self, args=(), env=None, name="shell"):
        self.started = time.monotonic()
        shell = e2e.start_shell(args, env=env, name=name)
        self.addCleanup(shell.stop)
        return shell

    def first_get(self, shell, timeout=40):
        e2e.wait_loaded(shell, timeout)
        gets = page_gets()
        self.assertTrue(gets, shell.stderr())
        return gets[0]

    def test_a_stored_record_becomes_a_ticket_hand_off(self):
        signin.store_item()
        shell = self.start()
        panel = signin.wait_load("panel")
        err = shell.stderr()
        self.assertIn(HANDOFF, err)
        self.assertEqual(err.count("[vandik-signin]"), 1, err)

        api = signin.signin_requests()
        self.assertEqual([(r["method"], r["path"]) for r in api],
                         [("POST", "/api/auth/refresh"), ("POST", "/api/sso/ticket"),
                          ("GET", "/api/sso/session?ticket=%s&next=%s" % (
                              signin.TICKET, urllib.parse.quote(PANEL_PATH, safe="")))])
        refresh, mint, handoff = api
        self.assertEqual(json.loads(refresh["body"]), {"refreshToken": signin.STORED_TOKEN})
        self.assertEqual(e2e.header(mint, "Authorization"), "Bearer " + signin.REFRESH_ACCESS)
        self.assertEqual(json.loads(mint["body"]), {"panel": "mivo-desktop"})
        # The window's first request is the hand-off address; its next is the start address's path and query.
        self.assertEqual(page_gets()[0]["path"], handoff["path"])
        self.assertEqual(handoff["host"], "app.vandik.io")

        record = signin.stored()
        self.assertEqual((record["user_id"], record["refresh_token"]), ("u-7", signin.ROTATED))
        # The page came back signed in, and still learns the start address, not the hand-off address.
        self.assertEqual(panel["href"], PANEL)
        self.assertEqual(panel["panel_url"], PANEL)
        self.assertIn(signin.SESSION_COOKIE, panel["cookie"])
        self.assertFalse(os.path.exists(os.path.join(signin.signin_dir(), "device.lock")))
        signin.assert_no_secret_in(self, shell.stdout(), shell.stderr())

    def test_a_start_address_with_path_and_query_is_the_return_path(self):
        signin.store_item()
        shell = self.start([signin.driver_address("back")])
        loaded = signin.wait_load("back")
        self.assertIn(HANDOFF, shell.stderr())
        handoff = [r for r in signin.signin_requests() if r["path"].startswith("/api/sso/session")][0]
        query = urllib.parse.parse_qs(handoff["path"].split("?", 1)[1])
        self.assertEqual(query, {"ticket": [signin.TICKET], "next": ["/signin/driver.html?run=back"]})
        self.assertEqual(loaded["href"], signin.driver_address("back"))
        self.assertEqual(loaded["panel_url"], signin.driver_address("back"))
        # The watchers, too, know the start address and never the hand-off address.
        signin.write_marker("%d\n" % (time.time() * 1000 + 10000))
        again = signin.wait_load("back", 2, timeout=10)
        self.assertEqual(again["href"], signin.driver_address("back"))
        self.assertEqual(len([r for r in signin.signin_requests() if r["path"].startswith("/api/sso/session")]), 1)
        self.assertIn("[vandik-signin] signed out elsewhere", shell.stderr())

    # name, stored secret (None: no item), the double's answers, log word, the record afterwards
    # ("old", "rotated", None for deleted, "none" for never there), and the sign-in requests sent.
    FAILURES = [
        ("no_record", None, {}, "no-record", "none", []),
        ("damaged_record", "{}", {}, "no-record", "{}", []),
        ("refresh_refused_401", signin.STORED, {"refresh": 401}, "refused", None, ["/api/auth/refresh"]),
        ("refresh_refused_403", signin.STORED, {"refresh": 403}, "refused", None, ["/api/auth/refresh"]),
        ("refresh_unavailable_503", signin.STORED, {"refresh": 503}, "offline", "old", ["/api/auth/refresh"]),
        ("refresh_bad_body", signin.STORED, {"refresh": "bad"}, "offline", "old", ["/api/auth/refresh"]),
        ("refresh_without_fields", signin.STORED, {"values": {"refreshed_refresh_token": 7}}, "offline", "old",
         ["/api/auth/refresh"]),
        ("rotated_token_of_15_bytes", signin.STORED, {"values": {"refreshed_refresh_token": "r" * 15}},
         "no-vault", "old", ["/api/auth/refresh"]),
        ("mint_unavailable_503", signin.STORED, {"ticket": 503}, "offline", "rotated",
         ["/api/auth/refresh", "/api/sso/ticket"]),
        ("mint_bad_body", signin.STORED, {"ticket": "bad"}, "offline", "rotated",
         ["/api/auth/refresh", "/api/sso/ticket"]),
        ("mint_refused_401", signin.STORED, {"ticket": 401}, "refused", None,
         ["/api/auth/refresh", "/api/sso/ticket"]),
    ]

    def test_each_failure_leaves_the_start_address(self):
        for name, secret, answers, word, after, sent in self.FAILURES:
            with self.subTest(name):
                self.setUp()
                if secret is not None:
                    signin.store_item(secret)
                signin.set_signin(**answers)
                shell = self.start(name=name)
                self.assertEqual(self.first_get(shell)["path"], PANEL_PATH)
                err = shell.stderr()
                self.assertIn(own(word), err)
                self.assertEqual(err.count("[vandik-signin]"), 1, err)
                self.assertEqual([r["path"] for r in signin.signin_requests()], sent)
                record = signin.stored()
                if after == "old":
                    self.assertEqual(record["refresh_token"], signin.STORED_TOKEN)
                elif after == "rotated":
                    self.assertEqual((record["user_id"], record["refresh_token"]), ("u-7", signin.ROTATED))
                elif after == "none":
                    self.assertIsNone(record)
                elif after is None:
                    self.assertIsNone(record, "a refusal deletes the record")
                else:
                    self.assertEqual(record, json.loads(after))
                self.assertFalse(os.path.exists(os.path.join(signin.signin_dir(), "device.lock")))
                signin.assert_no_secret_in(self, shell.stdout(), err)
                shell.stop()

    def test_a_platform_that_closes_every_connection_is_offline(self):
        signin.store_item()
        signin.set_signin(routes=[{"method": "POST", "path": "/api/auth/refresh", "mode": "close"}])
        shell = self.start()
        self.assertEqual(self.first_get(shell)["path"], PANEL_PATH)
        self.assertIn(own("offline"), shell.stderr())
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)

    def test_an_unreachable_platform_is_offline(self):
        signin.store_item()
        hosts = os.path.join(e2e.sandbox_dir(), "hosts")
        with open(hosts) as f:
            saved = f.read()
        # The sandbox's /etc/hosts is this file: the platform host now names an address with no route.
        with open(hosts, "w") as f:
            f.write(saved.replace("127.0.0.2 app.vandik.io", "10.255.255.1 app.vandik.io"))
        try:
            shell = self.start()
            err = e2e.wait_loaded(shell)
            self.assertLess(signin.elapsed_since(self.started), 10)
        finally:
            with open(hosts, "w") as f:
                f.write(saved)
        self.assertIn(own("offline"), err)
        self.assertIn('window "main": page load failed', err)
        self.assertEqual(signin.signin_requests(), [])
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)

    def test_a_hanging_platform_is_offline_within_the_clients_limits(self):
        signin.store_item()
        signin.set_signin(refresh="hang")
        shell = self.start()
        e2e.wait_for(lambda: own("offline") in shell.stderr(), 20, what="the offline line")
        took = signin.elapsed_since(self.started)
        # The reply head's 8 s limit, and no more than one request.
        self.assertGreater(took, 7.5)
        self.assertLess(took, 14)
        self.assertEqual(self.first_get(shell)["path"], PANEL_PATH)
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)

    def test_a_held_lock_is_busy_after_about_3_s_and_nothing_is_read(self):
        signin.store_item()
        lock = signin.hold_lock()
        shell = self.start()
        e2e.wait_for(lambda: own("busy") in shell.stderr(), 20, what="the busy line")
        took = signin.elapsed_since(self.started)
        self.assertGreater(took, 2.9)
        self.assertLess(took, 8)
        self.assertEqual(self.first_get(shell)["path"], PANEL_PATH)
        self.assertEqual(signin.signin_requests(), [])
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)
        self.assertTrue(os.path.exists(lock), "another holder's lock is left alone")

    def test_a_keyring_that_cannot_be_reached_is_no_vault(self):
        signin.store_item()
        # No Secret Service on this bus address: every keyring call fails at once.
        shell = self.start(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(e2e.sandbox_dir(), "no-bus")})
        self.assertEqual(self.first_get(shell)["path"], PANEL_PATH)
        self.assertIn(own("no-vault"), shell.stderr())
        self.assertEqual(signin.signin_requests(), [])
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)

    def secrets_calls_while(self, env):
        """What dbus-monitor sees sent to the Secret Service while a shell starts and loads."""
        monitor = subprocess.Popen(["dbus-monitor", "--session", "destination=org.freedesktop.secrets"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(monitor.kill)
        seen = []

        def read():
            for line in monitor.stdout:
                seen.append(line)
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        # The bus takes the monitor's names away once it has become a monitor: from then on it sees all.
        e2e.wait_for(lambda: any("member=NameLost" in line for line in seen), 10, what="the monitor")
        shell = self.start(env=env)
        self.assertEqual(self.first_get(shell)["path"], PANEL_PATH)
        e2e.quiet_window(1, "a keyring call after the page's request")
        shell.stop()
        monitor.terminate()
        monitor.wait(10)
        reader.join(10)
        # The monitor names the service by its unique name; the object paths tell its calls.
        return shell, [line for line in seen
                       if line.startswith("method call") and "path=/org/freedesktop/secrets" in line]

    def test_switch_off_sends_nothing_and_asks_no_keyring(self):
        signin.store_item()
        shell, calls = self.secrets_calls_while({"VANDIK_SHARED_SIGNIN": "0"})
        self.assertEqual(calls, [])
        self.assertEqual(shell.stderr().count("[vandik-signin]"), 1)
        self.assertIn("[vandik-signin] start: off\n", shell.stderr())
        self.assertEqual(signin.signin_requests(), [])
        self.assertFalse(os.path.exists(signin.signin_dir()))
        # The monitor does see the keyring when the switch is on.
        signin.clear_items()
        _, calls = self.secrets_calls_while({"VANDIK_SHARED_SIGNIN": "1"})
        self.assertNotEqual(calls, [])

if __name__ == "__main__":
    e2e.main()
