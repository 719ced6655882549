#!/usr/bin/env python3
# sandbox: --wm
"""vandik_open_window in the real program under openbox on Xvfb: new windows on the panel host, the
label rule and bring-to-front, what a second window's page may call, and the program's life ending
with its last window. Windows are read from X, requests from the platform double."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import driven  # noqa: E402
import e2e  # noqa: E402
from driven import Driver  # noqa: E402
from e2e import PANEL  # noqa: E402

FOREIGN = "vandik_open_window: foreign host refused"
DEFAULT_TITLE = "\u0648\u0646\u062f\u06cc\u06a9"

# Resolves with the geolocation error code (0: a position came).
GEOLOCATION = """new Promise(function (done) {
  navigator.geolocation.getCurrentPosition(function () { done(0); }, function (e) { done(e.code); },
                                           {timeout: 15000});
})"""


def page_gets(page):
    return [r for r in e2e.read_requests() if r["method"] == "GET" and r["path"] == driven.DRIVEN_PATH + "?page=" + page]


class Checks(unittest.TestCase):
    def assert_ok(self, answer):
        self.assertEqual(answer, {"ok": True, "value": None})

    def wait_active(self, wid):
        e2e.wait_for(lambda: driven.active_window() == int(wid), 10,
                     what="window %s active (now %s)" % (wid, driven.active_window()))


class SecondWindows(Checks):
    @classmethod
    def setUpClass(cls):
        e2e.clear_requests()
        driven.reset_routes()
        driven.serve_driven_page()
        cls.shell = e2e.start_shell([driven.driven_address("main")], env={"VANDIK_SHARED_SIGNIN": "0"}, name="open")
        cls.drivers = {}
        cls.main = cls.driver("main")
        cls.main.loaded()
        cls.pid = cls.shell.popen.pid
        cls.main_wid = driven.window_titled(cls.pid, "Teralune")

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()

    @classmethod
    def driver(cls, page):
        # One per page for the whole class: it counts the page's calls.
        return cls.drivers.setdefault(page, Driver(page))

    def open(self, args):
        return self.main.call("vandik_open_window", args)

    def test_1_a_battle_window_on_another_port(self):
        url = "https://app.vandik.io:8443" + driven.DRIVEN_PATH + "?page=battle"
        self.assert_ok(self.open({"url": url, "label": "vandik-battle-x", "title": "Battle", "width": 700,
                                  "height": 500}))
        get = e2e.wait_for_request(lambda r: r["method"] == "GET" and r["path"] == driven.DRIVEN_PATH + "?page=battle",
                                   what="the new window's page")
        self.assertEqual((get["scheme"], get["host"], get["port"]), ("https", "app.vandik.io", 8443))
        loaded = self.driver("battle").loaded()
        self.assertEqual(loaded["panel"], PANEL)
        self.assertFalse(loaded["has_lang"], "no boot language in a second window")
        wid = driven.window_titled(self.pid, "Battle")
        self.assertEqual(driven.geometry(wid)[2:], (700, 500))
        self.assertEqual(driven.wm_state(wid) & {"MAXIMIZED_HORZ", "FULLSCREEN"}, set())
        self.assertGreater(driven.frame_extents(wid)[2], 0, "decorated")
        self.wait_active(wid)

    def test_2_the_same_label_brings_the_window_to_the_front_unchanged(self):
        battle = driven.window_titled(self.pid, "Battle")
        self.assert_ok(self.open({"url": driven.driven_address("main"), "label": "main"}))
        self.wait_active(self.main_wid)
        before = len(page_gets("battle")) + len(page_gets("other"))
        # Another address, size and title: the open window keeps its own.
        self.assert_ok(self.open({"url": driven.driven_address("other"), "label": "vandik-battle-x", "title": "New",
                                  "width": 1000, "height": 900}))
        self.wait_active(battle)
        self.assertEqual(driven.geometry(battle)[2:], (700, 500))
        self.assertIn("Battle", driven.client_windows(self.pid))
        self.assertNotIn("New", driven.client_windows(self.pid))
        # "main" names the main window: it comes forward, nothing opens, nothing loads.
        self.assert_ok(self.open({"url": driven.driven_address("other"), "label": "main"}))
        self.wait_active(self.main_wid)
        self.assertEqual(len(page_gets("battle")) + len(page_gets("other")), before, "nothing navigated")
        self.assertEqual(len(page_gets("main")), 1, "the main window was not navigated")
        self.assertEqual(set(driven.client_windows(self.pid)), {"Teralune", "Battle"})

    def test_3_a_foreign_address_is_refused_even_under_an_open_label(self):
        for name, url in [("foreign_host", "https://evil.test/x"), ("plain_http", "http://app.vandik.io/x"),
                          ("sub_domain", "https://x.vandik.io/x"), ("backslash_trick", "https://evil.test\\@app.vandik.io/"),
                          ("percent_dot_trick", "https://app.vandik.io%2eevil.test/")]:
            for label in ["vandik-battle-x", "main", "private-new"]:
                with self.subTest(name, label=label):
                    self.assertEqual(self.open({"url": url, "label": label}), {"ok": False, "error": FOREIGN})
        self.assertEqual(self.open({"url": "/relative", "label": "main"}),
                         {"ok": False, "error": "vandik_open_window: bad address"})
        self.assertEqual(set(driven.client_windows(self.pid)), {"Teralune", "Battle"})

    def test_4_a_battle_page_controls_its_own_window_only(self):
        # On the platform origin itself: a page on another port is no origin the capability names.
        self.assert_ok(self.open({"url": driven.driven_address("ctl"), "label": "vandik-battle-ctl", "title": "Ctl"}))
        ctl = self.driver("ctl")
        ctl.loaded()
        ctl_wid = driven.window_titled(self.pid, "Ctl")
        main_before = (driven.geometry(self.main_wid), driven.frame_extents(self.main_wid))
        self.assert_ok(ctl.call("vandik_window_ctl", {"op": "size", "width": 640, "height": 480}))
        e2e.wait_for(lambda: driven.geometry(ctl_wid)[2:] == (640, 480), 10,
                     what="the battle window at 640x480 (now %s)" % (driven.geometry(ctl_wid),))
        self.assert_ok(ctl.call("vandik_window_ctl", {"op": "frameless"}))
        e2e.wait_for(lambda: driven.frame_extents(ctl_wid) == (0, 0, 0, 0), 10, what="the battle window frameless")
        self.assertEqual((driven.geometry(self.main_wid), driven.frame_extents(self.main_wid)), main_before)

    def test_5_a_battle_page_gets_no_location(self):
        self.assertEqual(self.driver("ctl").run_script(GEOLOCATION, timeout=30), {"ok": True, "value": 1})  # denied

    def test_6_the_default_label_is_refused_every_command(self):
        self.assert_ok(self.open({"url": driven.driven_address("game")}))
        game = self.driver("game")
        loaded = game.loaded()
        self.assertEqual(loaded["panel"], PANEL)
        wid = driven.window_titled(self.pid, DEFAULT_TITLE)
        self.assertEqual(driven.geometry(wid)[2:], (1280, 800))
        for command in ["vandik_window_ctl", "vandik_open_window", "tts_available", "vandik_app_ready",
                        "plugin:window|inner_size"]:
            with self.subTest(command):
                self.assertEqual(game.call(command, {"op": "size", "url": driven.driven_address("x")}),
                                 {"ok": False, "error": "command %s: not allowed" % command})
        self.assertEqual(driven.geometry(wid)[2:], (1280, 800))

    def test_7_labels_titles_and_sizes(self):
        for name, args, title, size in [
                ("private_with_dropped_characters_small", {"label": "private-a.b c", "title": "", "width": 100,
                                                           "height": 100}, "", (480, 360)),
                ("wide_battle", {"label": "vandik-battle-wide", "title": "Wide", "width": 100000}, "Wide", (1920, 800))]:
            with self.subTest(name):
                page = name.split("_")[0]
                self.assert_ok(self.open(dict(args, url=driven.driven_address(page))))
                driver = self.driver(page)
                driver.loaded()
                wid = driven.window_titled(self.pid, title)
                width, height = driven.geometry(wid)[2:]
                if page == "wide":
                    # 7680 is asked for; the window manager keeps the window on the 1920 screen.
                    self.assertGreaterEqual(width, 1900)
                    self.assertEqual(height, 800)
                else:
                    self.assertEqual((width, height), size)
                # The kept label is one the capability admits: the page's commands reach the dispatcher.
                self.assertEqual(driver.call("vandik_window_ctl", {"op": "SIZE"}),
                                 {"ok": False, "error": "vandik_window_ctl: unknown op"})


class LastWindow(Checks):
    def test_the_program_ends_with_its_last_window(self):
        driven.reset_routes()
        driven.serve_driven_page()
        with e2e.start_shell([driven.driven_address("main")], env={"VANDIK_SHARED_SIGNIN": "0"}, name="last") as shell:
            main = Driver("main")
            main.loaded()
            self.assert_ok(main.call("vandik_open_window", {"url": driven.driven_address("lastbattle"),
                                                            "label": "vandik-battle-last", "title": "Last"}))
            battle = Driver("lastbattle")
            battle.loaded()
            main.send({"command": "vandik_window_ctl", "args": {"op": "close"}})
            e2e.wait_for(lambda: "Teralune" not in driven.client_windows(shell.popen.pid), 10,
                         what="the main window gone")
            # The second window lives on, and its page still gets answers.
            self.assertIsNone(shell.popen.poll())
            self.assertEqual(battle.call("vandik_window_ctl", {"op": "Close"}),
                             {"ok": False, "error": "vandik_window_ctl: unknown op"})
            self.assertEqual(set(driven.client_windows(shell.popen.pid)), {"Last"})
            battle.send({"command": "vandik_window_ctl", "args": {"op": "close"}})
            self.assertEqual(shell.wait(20), 0, shell.stderr())


if __name__ == "__main__":
    e2e.main()
