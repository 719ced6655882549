#!/usr/bin/env python3
# sandbox: --wm
"""vandik_window_ctl from the main window's page of the real program, under openbox on Xvfb. What
each op did is read from X and the window manager (_NET_WM_STATE, _NET_ACTIVE_WINDOW,
_NET_FRAME_EXTENTS, xwininfo), never from the shell's own answer."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import driven  # noqa: E402
import e2e  # noqa: E402
from driven import Driver, x  # noqa: E402

UNKNOWN_OP = "vandik_window_ctl: unknown op"


def start_main(name):
    driven.serve_driven_page()
    shell = e2e.start_shell([driven.driven_address("main")], env={"VANDIK_SHARED_SIGNIN": "0"}, name=name)
    driver = Driver("main")
    driver.loaded()
    return shell, driver, driven.window_titled(shell.popen.pid, "Teralune")


class Checks(unittest.TestCase):
    def assert_ok(self, answer):
        self.assertEqual(answer, {"ok": True, "value": None})

    def wait_state(self, wid, want, absent=()):
        def held():
            state = driven.wm_state(wid)
            return set(want) <= state and not (set(absent) & state)
        e2e.wait_for(held, 10, what="state %s without %s (now %s)" % (want, absent, driven.wm_state(wid)))

    def wait_centred(self, wid, size, slack=(1, 1)):
        """The client area has `size` and the frame's centre is the work area's (to `slack` pixels)."""
        area = driven.work_area()
        centre = (area[0] + area[2] / 2, area[1] + area[3] / 2)

        def held():
            if driven.geometry(wid)[2:] != size:
                return False
            cx, cy = driven.frame_center(wid)
            return abs(cx - centre[0]) <= slack[0] and abs(cy - centre[1]) <= slack[1]
        e2e.wait_for(held, 10, what="size %s centred at %s (now %s, centre %s)" % (
            size, centre, driven.geometry(wid), driven.frame_center(wid)))


# Half of the tallest frame (the title bar) that openbox draws: how far a centred window's middle
# moves when its frame goes.
FRAME_SLACK = 30


class OpsOnTheMainWindow(Checks):
    """One window through every op of the table, in an order that starts each from another state."""

    @classmethod
    def setUpClass(cls):
        e2e.clear_requests()
        driven.reset_routes()
        cls.shell, cls.driver, cls.wid = start_main("ops")

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()

    def ctl(self, args):
        return self.driver.call("vandik_window_ctl", args)

    def test_1_size_on_the_maximized_window_gives_1280_by_800_centred(self):
        self.wait_state(self.wid, {"MAXIMIZED_HORZ", "MAXIMIZED_VERT"})
        self.assert_ok(self.ctl({"op": "size"}))
        self.wait_state(self.wid, set(), absent={"MAXIMIZED_HORZ", "MAXIMIZED_VERT", "FULLSCREEN"})
        self.wait_centred(self.wid, (1280, 800))

    def test_2_size_with_a_width_and_height(self):
        for name, args, size in [("plain", {"width": 700, "height": 500}, (700, 500)),
                                 ("fraction_and_null", {"width": 640.4, "height": None}, (640, 800)),
                                 ("below_the_main_windows_minimum", {"width": 100, "height": 100}, (480, 360)),
                                 ("height_below_the_minimum", {"width": 900, "height": 300}, (900, 360))]:
            with self.subTest(name):
                self.assert_ok(self.ctl(dict(args, op="size")))
                self.wait_centred(self.wid, size)

    def test_3_fullscreen_then_size(self):
        self.assert_ok(self.ctl({"op": "fullscreen"}))
        self.wait_state(self.wid, {"FULLSCREEN"})
        screen = driven.geometry(self.wid)
        self.assertEqual(screen, (0, 0, 1920, 1080))
        self.assert_ok(self.ctl({"op": "size"}))
        self.wait_state(self.wid, set(), absent={"FULLSCREEN"})
        self.wait_centred(self.wid, (1280, 800))

    def test_4_maximize_then_size_below_the_minimum(self):
        self.assert_ok(self.ctl({"op": "maximize"}))
        self.wait_state(self.wid, {"MAXIMIZED_HORZ", "MAXIMIZED_VERT"})
        self.assert_ok(self.ctl({"op": "size", "width": 10, "height": 10}))
        self.wait_state(self.wid, set(), absent={"MAXIMIZED_HORZ", "MAXIMIZED_VERT"})
        self.wait_centred(self.wid, (480, 360))

    def test_5_frameless_then_framed(self):
        self.assert_ok(self.ctl({"op": "size"}))
        self.wait_centred(self.wid, (1280, 800))
        framed = driven.frame_extents(self.wid)
        self.assertGreater(framed[2], 0, "a title bar to start with")
        self.assert_ok(self.ctl({"op": "frameless"}))
        e2e.wait_for(lambda: driven.frame_extents(self.wid) == (0, 0, 0, 0), 10,
                     what="no frame (now %s)" % (driven.frame_extents(self.wid),))
        # GTK tells the window manager through the Motif hints: decorations off.
        self.assertIn("_MOTIF_WM_HINTS", x("xprop", "-id", self.wid, "_MOTIF_WM_HINTS"))
        self.assert_ok(self.ctl({"op": "framed"}))
        e2e.wait_for(lambda: driven.frame_extents(self.wid) == framed, 10,
                     what="the frame back (now %s)" % (driven.frame_extents(self.wid),))

    def test_6_unknown_ops_touch_nothing(self):
        self.assert_ok(self.ctl({"op": "size", "width": 800, "height": 600}))
        self.wait_centred(self.wid, (800, 600))
        before = (driven.geometry(self.wid), driven.wm_state(self.wid), driven.frame_extents(self.wid))
        for op in ["SIZE", "Close", "", " size", "size ", "unmaximize", "minimize"]:
            with self.subTest(op=op):
                self.assertEqual(self.ctl({"op": op, "width": 2000, "height": 1000}),
                                 {"ok": False, "error": UNKNOWN_OP})
        for name, args, error in [
                ("width_a_string_even_for_close", {"op": "close", "width": "800"},
                 "command vandik_window_ctl: invalid argument width: expected a number"),
                ("op_missing", {"width": 800}, "command vandik_window_ctl: invalid argument op: missing"),
                ("op_not_a_string", {"op": ["size"]}, "command vandik_window_ctl: invalid argument op: expected a string")]:
            with self.subTest(name):
                self.assertEqual(self.ctl(args), {"ok": False, "error": error})
        self.assertEqual((driven.geometry(self.wid), driven.wm_state(self.wid), driven.frame_extents(self.wid)),
                         before)
        self.assertIsNone(self.shell.popen.poll(), "the window is still there")

    def test_8_ops_sent_back_to_back_apply_in_order(self):
        # Each answer comes once its requests are posted, long before the window manager has acted.
        script = """(async function () {
          const ctl = (args) => window.__VANDIK_SHELL__.invoke('vandik_window_ctl', args);
          await ctl({op: 'fullscreen'});
          await ctl({op: 'maximize'});
          await ctl({op: 'size', width: 900, height: 700});
          await ctl({op: 'frameless'});
          return 'sent';
        })()"""
        self.assertEqual(self.driver.run_script(script), {"ok": True, "value": "sent"})
        self.wait_state(self.wid, set(), absent={"FULLSCREEN", "MAXIMIZED_HORZ", "MAXIMIZED_VERT"})
        e2e.wait_for(lambda: driven.frame_extents(self.wid) == (0, 0, 0, 0), 10, what="no frame")
        # "size" centres the window as it is framed then; whether the frame goes before or after
        # that is the window manager's timing, and the client stays where it was when it goes.
        self.wait_centred(self.wid, (900, 700), slack=(1, FRAME_SLACK))
        self.assert_ok(self.ctl({"op": "framed"}))
        e2e.wait_for(lambda: driven.frame_extents(self.wid)[2] > 0, 10, what="the frame back")

    def test_7_front_on_a_hidden_window(self):
        # Another client takes the focus; the shell's window is then hidden in two ways.
        other = e2e.Proc(["xmessage", "-geometry", "300x100+10+10", "other"], name="other")
        try:
            # xmessage names no process on its window; its class finds it.
            other_wid = e2e.wait_for(lambda: x("xdotool", "search", "--onlyvisible", "--class", "xmessage").split(),
                                     10, what="the other client's window")[0]
            for name, hide in [("minimized", lambda: x("xdotool", "windowminimize", "--sync", self.wid)),
                               ("unmapped", lambda: x("xdotool", "windowunmap", "--sync", self.wid))]:
                with self.subTest(name):
                    x("xdotool", "windowactivate", "--sync", other_wid)
                    hide()
                    e2e.wait_for(lambda: not driven.is_viewable(self.wid), 10, what="the window hidden")
                    self.assertNotEqual(driven.active_window(), int(self.wid))
                    self.assert_ok(self.ctl({"op": "front"}))
                    e2e.wait_for(lambda: driven.is_viewable(self.wid), 10, what="the window shown")
                    e2e.wait_for(lambda: driven.active_window() == int(self.wid), 10,
                                 what="the window active (now %s)" % driven.active_window())
                    self.assertNotIn("HIDDEN", driven.wm_state(self.wid))
        finally:
            other.stop()


class Close(Checks):
    def test_close_on_the_only_window_ends_the_program_with_status_0(self):
        driven.reset_routes()
        shell, driver, _ = start_main("close")
        with shell:
            driver.send({"command": "vandik_window_ctl", "args": {"op": "close"}})
            self.assertEqual(shell.wait(20), 0, shell.stderr())


if __name__ == "__main__":
    e2e.main()
