#!/usr/bin/env python3
# sandbox: --wm
"""The main window of the real program on a real X display with a window manager: title, size,
state, icon, page globals and the permission policy of its web view."""
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
from e2e import PANEL, start_shell, wait_loaded  # noqa: E402


def x(*args):
    done = subprocess.run(list(args), capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
    return done.stdout.decode("utf-8", "replace")


def window_of(proc):
    """The visible client window that the process mapped."""
    def find():
        ids = x("xdotool", "search", "--onlyvisible", "--pid", str(proc.popen.pid)).split()
        return ids[0] if ids else None
    return e2e.wait_for(find, 20, what="the main window on the display")


def geometry(wid):
    info = x("xwininfo", "-id", wid)
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return values["Width"], values["Height"]


def absolute_position(wid):
    info = x("xwininfo", "-id", wid)
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return values["Absolute upper-left X"], values["Absolute upper-left Y"]


def report_page(script):
    return "<!doctype html><meta charset=utf-8><script>%s\n%s</script>" % (e2e.REPORT_JS, script)


GLOBALS_SCRIPT = """
var reported = report({kind: "globals", path: location.pathname, panel: window.__VD_PANEL_URL,
                       lang: window.__VD_BOOT_LANG, has_lang: "__VD_BOOT_LANG" in window});
"""


class Title(unittest.TestCase):
    def test_title_follows_the_locale(self):
        for name, env, title in [
            ("english", {"LANG": "en_US.UTF-8", "LC_ALL": None, "LC_MESSAGES": None, "LANGUAGE": None}, "Teralune"),
            ("persian", {"LANG": "fa_IR.UTF-8", "LC_ALL": None, "LC_MESSAGES": None, "LANGUAGE": None},
             "\u062a\u0631\u0627\u0644\u0648\u0646"),
            ("lc_all_wins", {"LANG": "fa_IR.UTF-8", "LC_ALL": "en_US.UTF-8", "LANGUAGE": None}, "Teralune"),
        ]:
            with self.subTest(name):
                with start_shell(env=env, name=name) as shell:
                    wait_loaded(shell)
                    wid = window_of(shell)
                    self.assertEqual(x("xdotool", "getwindowname", wid).rstrip("\n"), title)


class Frame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shell = start_shell(name="frame")
        wait_loaded(cls.shell)
        cls.wid = window_of(cls.shell)

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()

    def test_a_screenshot_of_the_loaded_window_is_kept(self):
        shot = os.path.join(e2e.artifact_dir(), "main-window.png")
        subprocess.run(["import", "-window", "root", shot], check=True, timeout=30)
        self.assertGreater(os.path.getsize(shot), 1000)

    def test_window_is_maximized(self):
        state = e2e.wait_for(lambda: (lambda s: s if "MAXIMIZED_HORZ" in s else None)(
            x("xprop", "-id", self.wid, "_NET_WM_STATE")), 10, what="maximized state")
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state)
        width, height = geometry(self.wid)
        self.assertGreater(width, 1280)  # the 1920x1080 screen, not the 1280x800 default

    def test_minimum_size_is_asked_of_the_window_manager(self):
        hints = x("xprop", "-id", self.wid, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 480 by 360", hints)

    def test_window_icon_is_the_32_pixel_one(self):
        self.assertIn("Icon (32 x 32)", x("xprop", "-id", self.wid, "_NET_WM_ICON"))


class Closing(unittest.TestCase):
    def test_closing_the_main_window_ends_the_process_with_status_0(self):
        with start_shell(name="close") as shell:
            wait_loaded(shell)
            wid = window_of(shell)
            x("xdotool", "windowactivate", "--sync", wid)
            x("xdotool", "key", "--clearmodifiers", "alt+F4")  # openbox closes the active window
            self.assertEqual(shell.wait(20), 0, shell.stderr())


class MinimumSize(unittest.TestCase):
    def test_shrinking_stops_at_the_minimum(self):
        with start_shell(name="minsize") as shell:
            wait_loaded(shell)
            wid = window_of(shell)
            maximized = lambda: "MAXIMIZED_HORZ" in x("xprop", "-id", wid, "_NET_WM_STATE")
            e2e.wait_for(maximized, 10, what="the maximized state")
            # Leave the maximized state the way a user does: a double click on the title bar.
            left, top = absolute_position(wid)
            x("xdotool", "mousemove", str(left + 300), str(max(top - 8, 1)), "click", "--repeat", "2",
              "--delay", "80", "1")
            e2e.wait_for(lambda: not maximized(), 10, what="the window to leave the maximized state")
            with self.subTest("normal_size_once_unmaximized"):
                # The window goes back to the inner size it was built with.
                e2e.wait_for(lambda: geometry(wid) == (1280, 800), 10,
                             what="size (1280, 800) (now %s)" % (geometry(wid),))
            for name, asked, want in [("larger_than_minimum", (600, 500), (600, 500)),
                                      ("below_minimum", (100, 100), (480, 360)),
                                      ("below_minimum_height_only", (700, 50), (700, 360))]:
                with self.subTest(name):
                    x("xdotool", "windowsize", wid, str(asked[0]), str(asked[1]))
                    e2e.wait_for(lambda: geometry(wid) == want, 10,
                                 what="size %s (now %s)" % (want, geometry(wid)))


class PageGlobals(unittest.TestCase):
    def test_globals_read_back_exactly(self):
        e2e.write_page("/app/teralune/probe.html",
                       report_page(GLOBALS_SCRIPT + 'reported.then(function () { location.href = "probe2.html"; });'))
        e2e.write_page("/app/teralune/probe2.html", report_page(GLOBALS_SCRIPT))
        tricky = 'https://app.vandik.io/app/teralune/probe.html?q="a\\b\tc'
        for name, args, env, panel, lang in [
            ("panel_address_persian", [], {"LANG": "fa_IR.UTF-8", "LC_ALL": None, "LC_MESSAGES": None},
             None, "fa"),
            ("quote_backslash_tab", [tricky], {"LANG": "fa_IR.UTF-8", "LC_ALL": None, "LC_MESSAGES": None},
             tricky, "fa"),
            ("lc_all_c_then_lang", [tricky], {"LC_ALL": "C", "LC_MESSAGES": None, "LANG": "de_DE"}, tricky, "de"),
            ("three_letter_locale", [tricky], {"LC_ALL": None, "LC_MESSAGES": None, "LANG": "fil_PH"}, tricky, ""),
        ]:
            with self.subTest(name):
                e2e.clear_requests()
                if panel is None:
                    # The double's default page at the panel address cannot report; serve one that does.
                    e2e.set_routes([{"method": "GET", "path": "/app/teralune", "status": 200,
                                     "headers": {"Content-Type": "text/html; charset=utf-8"},
                                     "body": report_page(GLOBALS_SCRIPT)}])
                with start_shell(args, env=env, name=name) as shell:
                    wait_loaded(shell)
                    want_pages = ["/app/teralune"] if panel is None else ["/app/teralune/probe.html",
                                                                          "/app/teralune/probe2.html"]
                    for path in want_pages:
                        got = e2e.wait_for_report(lambda b, p=path: b.get("kind") == "globals" and b["path"] == p,
                                                  what="globals of " + path)
                        self.assertEqual(got["panel"], PANEL if panel is None else panel)
                        self.assertEqual(got["lang"], lang)
                        self.assertTrue(got["has_lang"])
                e2e.set_routes([])


PERMISSION_SCRIPT = """
function after() {
  if (location.host === "app.vandik.io") location.href = "https://x.vandik.io/perm/ask.html";
}
navigator.geolocation.getCurrentPosition(
  function () { report({kind: "geo", host: location.host, code: 0}).then(after); },
  function (e) { report({kind: "geo", host: location.host, code: e.code}).then(after); },
  {timeout: 15000});
Notification.requestPermission().then(function (r) { report({kind: "notify", host: location.host, result: r}); });
"""


class Permissions(unittest.TestCase):
    def test_location_only_for_the_start_host(self):
        e2e.write_page("/perm/ask.html", report_page(PERMISSION_SCRIPT))
        with start_shell(["https://app.vandik.io/perm/ask.html"], name="perm") as shell:
            wait_loaded(shell)
            for host, code in [("app.vandik.io", 2), ("x.vandik.io", 1)]:  # 2 unavailable, 1 denied
                with self.subTest(host=host):
                    got = e2e.wait_for_report(lambda b, h=host: b.get("kind") == "geo" and b["host"] == h,
                                              timeout=30, what="geolocation on " + host)
                    self.assertEqual(got["code"], code, json.dumps(got))
            for host in ["app.vandik.io", "x.vandik.io"]:
                with self.subTest(notification=host):
                    got = e2e.wait_for_report(lambda b, h=host: b.get("kind") == "notify" and b["host"] == h,
                                              what="notification answer on " + host)
                    self.assertEqual(got["result"], "denied")


# Asks for the location while the window is on its way, through a redirect, to the start host: the
# page asking is still this one, of another host. A keepalive fetch still goes out meanwhile.
LEAVING_PERMISSION_PAGE = """<!doctype html><meta charset=utf-8><script>
function report(o) { return fetch('/__report', {method: 'POST', body: JSON.stringify(o), keepalive: true}); }
setTimeout(function () { location.href = "https://evil.test/perm/to-start-host"; }, 100);
setTimeout(function () {
  navigator.geolocation.getCurrentPosition(
    function () { report({kind: "leaving-geo", host: location.host, code: 0}); },
    function (e) { report({kind: "leaving-geo", host: location.host, code: e.code}); },
    {timeout: 5000});
}, 1500);
</script>leaving"""


class PermissionsWhileLeaving(unittest.TestCase):
    def test_a_page_being_redirected_to_the_start_host_is_not_of_it(self):
        e2e.set_routes([
            {"method": "GET", "path": "/perm/to-start-host", "status": 302,
             "headers": {"Location": "https://app.vandik.io/perm/slow.html"}},
            {"method": "GET", "path": "/perm/slow.html", "status": 200, "headers": {"Content-Type": "text/html"},
             "body": "<p>slow</p>", "delay_ms": 15000}])
        e2e.write_page("/perm/leaving.html", LEAVING_PERMISSION_PAGE)
        e2e.write_page("/perm/hop.html", "<script>location.href = 'https://evil.test/perm/leaving.html';</script>")
        with start_shell(["https://app.vandik.io/perm/hop.html"], name="perm-leaving") as shell:
            wait_loaded(shell)
            got = e2e.wait_for_report(lambda b: b.get("kind") == "leaving-geo", timeout=30,
                                      what="the location answer of the leaving page")
            self.assertEqual(got["host"], "evil.test")
            self.assertEqual(got["code"], 1, json.dumps(got))  # 1 denied (2 would be allowed, then unavailable)
        e2e.set_routes([])


if __name__ == "__main__":
    e2e.main()
