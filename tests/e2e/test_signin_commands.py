#!/usr/bin/env python3
# sandbox: --display
"""The page's sign-in commands from real pages of the real binary, against a real gnome-keyring and the
double: publish, share, forget, forget-here, each status text, the own-page test and the switch."""
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
import signin  # noqa: E402
from e2e import PANEL, PANEL_PATH  # noqa: E402

SIGNED_IN, SIGNED_OUT = {"signed_in": True}, {"signed_in": False}


def ok(value):
    return {"ok": True, "value": value}


def error(text):
    return {"ok": False, "error": text}


def logged(shell, line):
    return shell.stderr().count("[vandik-signin] %s\n" % line)


class Commands(unittest.TestCase):
    def setUp(self):
        signin.fresh_state()

    def start(self, run, env=None, address=None):
        shell = e2e.start_shell([address or signin.driver_address(run)], env=env, name=run)
        self.addCleanup(shell.stop)
        signin.wait_load(run)
        return shell, signin.Driver(shell, run)

    def test_publish_share_and_forget(self):
        shell, page = self.start("publish")
        self.assertEqual(page.call("vandik_signin_state"), ok(SIGNED_OUT))

        # Surrounding blanks pass the emptiness test; the mint carries the text as the page gave it.
        self.assertEqual(page.call("vandik_signin_mint", {"access": "\tpage-access-token "}), ok(True))
        mint, exchange = [r for r in signin.signin_requests()]
        self.assertEqual(mint["path"], "/api/sso/ticket")
        self.assertEqual(e2e.header(mint, "Authorization").strip(), "Bearer \tpage-access-token")
        self.assertEqual(exchange["path"], "/api/sso/client-session")
        self.assertEqual(json.loads(exchange["body"]), {"ticket": signin.TICKET})
        record = signin.stored()
        self.assertEqual((record["v"], record["user_id"], record["refresh_token"]), (1, signin.USER, signin.EXCHANGE_REFRESH))
        self.assertEqual(logged(shell, "mint: shared record written"), 1)
        self.assertEqual(page.call("vandik_signin_state"), ok(SIGNED_IN))

        e2e.clear_requests()
        signin.set_signin(values={"exchange_refresh_token": "refresh-of-the-shared-ticket"})
        self.assertEqual(page.call("vandik_signin_share", {"ticket": "page-ticket-00000000001"}), ok(True))
        self.assertEqual([(r["path"], json.loads(r["body"])) for r in signin.signin_requests()],
                         [("/api/sso/client-session", {"ticket": "page-ticket-00000000001"})])
        self.assertEqual(signin.stored()["refresh_token"], "refresh-of-the-shared-ticket")
        self.assertEqual(logged(shell, "adopt: shared record written"), 1)

        e2e.clear_requests()
        self.assertEqual(page.call("vandik_signin_forget"), ok(True))
        logout, = signin.signin_requests()
        self.assertEqual(logout["path"], "/api/auth/logout")
        self.assertEqual(logout["body"], '{"everywhere":true,"refreshToken":"refresh-of-the-shared-ticket"}')
        self.assertIsNone(signin.stored())
        written = int(signin.marker())
        self.assertLessEqual(abs(written - time.time() * 1000), 60000)
        self.assertEqual(logged(shell, "forget: record removed"), 1)
        # (The log was cleared before the forget.) Forget leaves the window alone; this shell's own watcher then reacts like any other shell's.
        e2e.wait_for(lambda: logged(shell, "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"),
                     3.5, what="the watcher of the same process")
        self.assertEqual(signin.wait_load("publish", 1)["href"], signin.driver_address("publish"))
        self.assertEqual(page.call("vandik_signin_state"), ok(SIGNED_OUT))

        # Nothing stored: no request, the marker still rises.
        self.assertEqual(page.call("vandik_signin_forget"), ok(False))
        self.assertEqual(logged(shell, "forget: no record"), 1)
        self.assertGreater(int(signin.marker()), written)
        self.assertEqual(len(signin.signin_requests()), 1)
        self.assertFalse(os.path.exists(os.path.join(signin.signin_dir(), "device.lock")))
        signin.assert_no_secret_in(self, shell.stdout(), shell.stderr())

    # name, the double's answers, command, arguments, the answer, the log line (None: none)
    FAILURES = [
        ("blank_access", {}, "vandik_signin_mint", {"access": " \t\u3000 "}, error("bad-token"), "mint: bad-token"),
        ("blank_ticket", {}, "vandik_signin_share", {"ticket": ""}, error("bad-ticket"), "adopt: bad-ticket"),
        ("access_missing", {}, "vandik_signin_mint", {},
         error("command vandik_signin_mint: invalid argument access: missing"), None),
        ("ticket_not_a_string", {}, "vandik_signin_share", {"ticket": 5},
         error("command vandik_signin_share: invalid argument ticket: expected a string"), None),
        ("mint_refused_403", {"ticket": 403}, "vandik_signin_mint", {"access": "a"}, error("refused"), "mint: refused"),
        ("exchange_refused_401", {"exchange": 401}, "vandik_signin_share", {"ticket": "t"}, error("refused"),
         "adopt: refused"),
        ("mint_unavailable_503", {"ticket": 503}, "vandik_signin_mint", {"access": "a"}, error("unavailable"),
         "mint: unavailable"),
        ("mint_bad_body", {"ticket": "bad"}, "vandik_signin_mint", {"access": "a"}, error("bad-reply"),
         "mint: bad-reply"),
        ("exchange_without_user", {"values": {"user_id": ""}}, "vandik_signin_share", {"ticket": "t"},
         error("bad-reply"), "adopt: bad-reply"),
        ("user_id_of_65_bytes", {"values": {"user_id": "u" * 65}}, "vandik_signin_mint", {"access": "a"},
         error("no-vault"), "mint: no-vault"),
        ("refresh_token_of_15_bytes", {"values": {"exchange_refresh_token": "r" * 15}}, "vandik_signin_share",
         {"ticket": "t"}, error("no-vault"), "adopt: no-vault"),
    ]

    def test_each_failure_has_its_text_and_leaves_the_record(self):
        shell, page = self.start("failures")
        signin.store_item()
        for name, answers, command, args, want, line in self.FAILURES:
            with self.subTest(name):
                signin.set_signin(**answers)
                e2e.clear_requests()
                self.assertEqual(page.call(command, args), want)
                if line is not None:
                    self.assertEqual(logged(shell, line), 1, shell.stderr())
                if want["error"] in ("bad-token", "bad-ticket") or line is None:
                    self.assertEqual(signin.signin_requests(), [], "nothing is sent")
                self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)
                self.assertFalse(os.path.exists(os.path.join(signin.signin_dir(), "device.lock")))
        signin.assert_no_secret_in(self, shell.stdout(), shell.stderr())

    def test_a_held_lock_is_busy_after_about_3_s(self):
        shell, page = self.start("busy")
        signin.store_item()
        lock = signin.hold_lock()
        for command, args, line in [("vandik_signin_mint", {"access": "a"}, "mint: busy"),
                                    ("vandik_signin_share", {"ticket": "t"}, "adopt: busy"),
                                    ("vandik_signin_forget", {}, "forget: busy")]:
            with self.subTest(command):
                start = time.monotonic()
                self.assertEqual(page.call(command, args), error("busy"))
                self.assertGreater(time.monotonic() - start, 2.9)
                self.assertEqual(logged(shell, line), 1)
        self.assertEqual(signin.signin_requests(), [])
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)
        self.assertTrue(os.path.exists(lock))
        self.assertIsNone(signin.marker())

    def test_forget_here_clears_the_window_and_sends_it_to_the_panel(self):
        signin.store_item()
        run = "here"
        shell = e2e.start_shell([signin.driver_address(run)], name=run)
        self.addCleanup(shell.stop)
        loaded = signin.wait_load(run)
        # Signed in through the hand-off: the page has the platform's session cookie.
        self.assertIn(signin.SESSION_COOKIE, loaded["cookie"])
        page = signin.Driver(shell, run)
        e2e.clear_requests()
        self.assertEqual(page.call("vandik_signin_forget_here"), ok(True))
        panel = signin.wait_load("panel")
        self.assertEqual(panel["href"], PANEL)
        self.assertEqual(panel["cookie"], "")
        get = e2e.wait_for_request(lambda r: r["method"] == "GET" and r["path"] == PANEL_PATH)
        self.assertIsNone(e2e.header(get, "Cookie"), "the window's cookies are gone")
        self.assertEqual([r["path"] for r in signin.signin_requests()], ["/api/auth/logout"])
        self.assertIsNone(signin.stored())
        err = shell.stderr()
        self.assertLess(err.index("[vandik-signin] forget: record removed\n"),
                        err.index("[vandik-signin] forget: this app clears its cookies now\n"))
        # Its own marker is known already: the watchers of this process leave it alone.
        e2e.quiet_window(3.5, "the watchers reacting to this process's own marker (two rounds, 1.5 s apart)")
        self.assertNotIn("signed out elsewhere", shell.stderr())
        self.assertEqual(len(signin.loads("panel")), 1)
        signin.assert_no_secret_in(self, shell.stdout(), shell.stderr())

    def test_switch_off_touches_nothing_but_forget_here_still_resets(self):
        signin.store_item()
        shell, page = self.start("off", env={"VANDIK_SHARED_SIGNIN": "0"})
        e2e.clear_requests()
        for command, args, want in [("vandik_signin_state", {}, ok(SIGNED_OUT)),
                                    ("vandik_signin_mint", {"access": "a"}, ok(False)),
                                    ("vandik_signin_share", {"ticket": "t"}, ok(False)),
                                    ("vandik_signin_forget", {}, ok(False)),
                                    ("vandik_signin_forget_here", {}, ok(False))]:
            with self.subTest(command):
                self.assertEqual(page.call(command, args), want)
        self.assertEqual(signin.wait_load("panel")["href"], PANEL)
        self.assertEqual(signin.signin_requests(), [])
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)
        lines = [l for l in shell.stderr().splitlines() if l.startswith("[vandik-signin]")]
        self.assertEqual(lines, ["[vandik-signin] start: off", "[vandik-signin] forget: this app clears its cookies now"])
        self.assertIsNone(signin.marker())


# Pages that the gate lets call but that are not the shell's own page, and one it refuses outright.
NOT_OWN = [
    ("vandik_signin_state", {}, error("no")),
    ("vandik_signin_mint", {"access": "a"}, error("no")),
    ("vandik_signin_share", {"ticket": "t"}, error("no")),
    ("vandik_signin_forget_here", {}, error("no")),
    # The argument is decoded before the own-page test.
    ("vandik_signin_mint", {}, error("command vandik_signin_mint: invalid argument access: missing")),
]

HOP_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>location.href = %s;</script></head></html>"""


class Callers(unittest.TestCase):
    def setUp(self):
        signin.fresh_state()

    def hop_to(self, host, run):
        e2e.write_page("/signin/hop-%s.html" % run,
                       HOP_PAGE % json.dumps("https://%s/signin/driver.html?run=%s" % (host, run)))
        shell = e2e.start_shell(["https://app.vandik.io/signin/hop-%s.html" % run], name=run)
        self.addCleanup(shell.stop)
        self.assertEqual(signin.wait_load(run)["href"], "https://%s/signin/driver.html?run=%s" % (host, run))
        signin.store_item()
        return shell, signin.Driver(shell, run)

    def test_a_page_off_the_panel_host_gets_no_but_may_forget(self):
        shell, page = self.hop_to("x.vandik.io", "sub")
        e2e.clear_requests()
        for command, args, want in NOT_OWN:
            with self.subTest(command, args=args):
                self.assertEqual(page.call(command, args), want)
        self.assertEqual(signin.signin_requests(), [])
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)
        # Forget asks for no own page: any page the capability admits signs out everywhere.
        self.assertEqual(page.call("vandik_signin_forget"), ok(True))
        self.assertIsNone(signin.stored())

    def test_a_foreign_origin_is_refused_before_anything_runs(self):
        shell, page = self.hop_to("evil.test", "foreign")
        e2e.clear_requests()
        for command, args in [("vandik_signin_state", {}), ("vandik_signin_mint", {"access": "a"}),
                              ("vandik_signin_share", {"ticket": "t"}), ("vandik_signin_forget", {}),
                              ("vandik_signin_forget_here", {})]:
            with self.subTest(command):
                self.assertEqual(page.call(command, args), error("command %s: not allowed" % command))
        self.assertEqual(signin.signin_requests(), [])
        self.assertEqual(signin.stored()["refresh_token"], signin.STORED_TOKEN)
        self.assertIsNone(signin.marker())


if __name__ == "__main__":
    e2e.main()
