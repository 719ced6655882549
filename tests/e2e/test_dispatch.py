#!/usr/bin/env python3
# sandbox: --display
"""Page commands through the real web view: name matching, the own-page test of the gate and ready
signals, and vandik_open_app_window starting a second shell."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402

PANEL_PATH = "/app/teralune?standalone=1&sv=1.0.0.2"
BYTES = "__bytes__"  # stands for a raw byte payload in the call lists below

# A page that makes its calls one after another and reports every answer at once.
CALLER_PAGE = """<!doctype html><html><head><meta charset=utf-8><title>calls</title><script>
%(report)s
const CALLS = %(calls)s;
(async () => {
  const results = [];
  for (const [name, command, args] of CALLS) {
    const payload = args === %(bytes)s ? new Uint8Array([1, 2, 3]) : args;
    try {
      results.push({name, ok: true, value: await window.__VANDIK_SHELL__.invoke(command, payload)});
    } catch (e) {
      results.push({name, ok: false, error: typeof e === 'string' ? e : 'thrown: ' + String(e)});
    }
  }
  await report({page: %(page)s, href: location.href, results});
})();
</script></head><body>calls</body></html>"""

# A page that calls through the bridge's wire form from inside a frame, where no bridge global is
# installed, and reports the answers like CALLER_PAGE.
FRAMED_CALLER_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>
%(report)s
(async () => {
  const results = [];
  for (const [name, command] of %(calls)s) {
    try {
      const response = await fetch('vandik-ipc://localhost/' + encodeURIComponent(command),
                                   {method: 'POST', headers: {'Vandik-Call': 'J{}'}, cache: 'no-store'});
      const value = JSON.parse(await response.text());
      results.push(response.ok ? {name, ok: true, value} : {name, ok: false, error: value});
    } catch (e) {
      results.push({name, ok: false, error: 'thrown: ' + String(e)});
    }
  }
  await report({page: %(page)s, href: location.href, results});
})();
</script></head><body>framed</body></html>"""

FRAME_HOST_PAGE = """<!doctype html><html><head><meta charset=utf-8></head><body>
<iframe src=%s></iframe></body></html>"""

HOP_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>
location.href = %s;
</script></head><body>hop</body></html>"""


def serve_calls(path, page_name, calls):
    e2e.write_page(path, CALLER_PAGE % {"report": e2e.REPORT_JS, "calls": json.dumps(calls),
                                        "bytes": json.dumps(BYTES), "page": json.dumps(page_name)})


def start_shell(args, name="shell"):
    # The shared sign-in stays out of the way; the copies of the shell inherit this too.
    return e2e.start_shell(args, env={"VANDIK_SHARED_SIGNIN": "0"}, name=name)


def answers_of(shell, page_name):
    def find():
        for body in e2e.reports():
            if body.get("page") == page_name:
                return body
        if shell.popen.poll() is not None:
            raise AssertionError("the shell ended early (%s): %s" % (shell.popen.returncode, shell.stderr()))
        return None
    body = e2e.wait_for(find, 40, what="the answers of page %s" % page_name)
    return body, {r["name"]: r for r in body["results"]}


def shell_processes():
    """(pid, ppid, state, argv) of every running copy of the program in this PID namespace."""
    program = os.path.realpath(e2e.binary())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = [a.decode("utf-8", "surrogateescape") for a in f.read().split(b"\0")[:-1]]
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if argv and os.path.realpath(argv[0]) == program:
            found.append((int(entry), int(fields[1]), fields[0], argv))
    return found


class Case:
    """One named call and the answer it must get: a value (`ok`) or a rejection text."""

    def __init__(self, name, command, args, ok=None, error=None):
        self.name, self.command, self.args = name, command, args
        self.resolved = error is None
        self.expected = ok if error is None else error

    def call(self):
        return [self.name, self.command, self.args]


URL_MISSING = "command vandik_open_app_window: invalid argument url: missing"
URL_NOT_STRING = "command vandik_open_app_window: invalid argument url: expected a string"
GATE_REFUSED = "gate: not the application's own page"
READY_REFUSED = "ready: not the application's own page"


class Checks(unittest.TestCase):
    def check_answers(self, answers, cases):
        for case in cases:
            with self.subTest(case.name):
                got = answers[case.name]
                if case.resolved:
                    self.assertTrue(got["ok"], got)
                    self.assertEqual(got["value"], case.expected)
                else:
                    self.assertFalse(got["ok"], got)
                    self.assertEqual(got["error"], case.expected)


class OwnPage(Checks):
    # The main window on the panel host, at a path and query other than the panel's own.
    CASES = [
        Case("app_ready", "vandik_app_ready", {}, ok=None),
        Case("gate_open", "vandik_gate_open", {}, ok=None),
        Case("gate_show", "vandik_gate_show", {}, ok=None),
        Case("arguments_are_not_read", "vandik_app_ready", {"anything": [1, 2]}, ok=None),
        Case("tts_stop_in_capitals", "TTS_STOP", {}, error="command TTS_STOP: not allowed"),
        Case("tts_stop_with_trailing_space", "tts_stop ", {}, error="command tts_stop : not allowed"),
        Case("ready_in_capitals", "VANDIK_APP_READY", {}, error="command VANDIK_APP_READY: not allowed"),
        Case("granted_but_no_arm", "mivo_devtools", {}, error="command mivo_devtools: unknown command"),
    ]

    def test_gate_and_ready_answer_null_and_names_match_whole(self):
        serve_calls("/dispatch/own.html", "own", [c.call() for c in self.CASES])
        with start_shell(["https://app.vandik.io/dispatch/own.html?level=2"]) as shell:
            body, answers = answers_of(shell, "own")
            self.assertEqual(body["href"], "https://app.vandik.io/dispatch/own.html?level=2")
            self.check_answers(answers, self.CASES)


class NotOwnPage(Checks):
    # Pages the gate lets through (the platform's domain) but that are not the panel host's.
    CASES = [
        Case("app_ready", "vandik_app_ready", {}, error=READY_REFUSED),
        Case("gate_open", "vandik_gate_open", {}, error=GATE_REFUSED),
        Case("gate_show", "vandik_gate_show", {}, error=GATE_REFUSED),
    ]
    HOSTS = [("sub_domain_of_the_platform_domain", "x.vandik.io"), ("second_host", "vandik.io")]

    def test_gate_and_ready_refuse_a_page_off_the_panel_host(self):
        for name, host in self.HOSTS:
            with self.subTest(name):
                serve_calls("/dispatch/%s.html" % name, name, [c.call() for c in self.CASES])
                e2e.write_page("/dispatch/hop-%s.html" % name,
                               HOP_PAGE % json.dumps("https://%s/dispatch/%s.html" % (host, name)))
                with start_shell(["https://app.vandik.io/dispatch/hop-%s.html" % name], name=name) as shell:
                    body, answers = answers_of(shell, name)
                    self.assertEqual(body["href"], "https://%s/dispatch/%s.html" % (host, name))
                    self.check_answers(answers, self.CASES)


class FramedCaller(Checks):
    # The own-page test asks the window's web view, not the calling frame: a frame of the panel
    # host inside a window that shows another host's page is not the application's own page.
    CASES = [
        Case("app_ready", "vandik_app_ready", {}, error=READY_REFUSED),
        Case("gate_open", "vandik_gate_open", {}, error=GATE_REFUSED),
    ]

    def test_a_panel_host_frame_in_a_foreign_window_is_not_the_own_page(self):
        e2e.write_page("/dispatch/framed.html", FRAMED_CALLER_PAGE % {
            "report": e2e.REPORT_JS, "calls": json.dumps([[c.name, c.command] for c in self.CASES]),
            "page": json.dumps("framed")})
        e2e.write_page("/dispatch/frame-host.html",
                       FRAME_HOST_PAGE % json.dumps("https://app.vandik.io/dispatch/framed.html"))
        e2e.write_page("/dispatch/hop-frame.html",
                       HOP_PAGE % json.dumps("https://x.vandik.io/dispatch/frame-host.html"))
        with start_shell(["https://app.vandik.io/dispatch/hop-frame.html"], name="framed") as shell:
            body, answers = answers_of(shell, "framed")
            self.assertEqual(body["href"], "https://app.vandik.io/dispatch/framed.html")
            self.check_answers(answers, self.CASES)


# A page that sets off for an address of its own host that redirects to the panel host, whose page is
# slow to come, and calls while it is still the page being shown. A keepalive fetch still goes out
# while the next page is on its way.
LEAVING_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>
setTimeout(() => { location.href = %(target)s; }, 100);
setTimeout(async () => {
  const results = [];
  for (const [name, command] of %(calls)s) {
    try {
      const response = await fetch('vandik-ipc://localhost/' + encodeURIComponent(command),
                                   {method: 'POST', headers: {'Vandik-Call': 'J{}'}, cache: 'no-store', keepalive: true});
      const value = JSON.parse(await response.text());
      results.push(response.ok ? {name, ok: true, value} : {name, ok: false, error: value});
    } catch (e) {
      results.push({name, ok: false, error: 'thrown: ' + String(e)});
    }
  }
  await fetch('/__report', {method: 'POST', keepalive: true,
                            body: JSON.stringify({page: %(page)s, href: location.href, results})});
}, 1500);
</script></head><body>leaving</body></html>"""


class LeavingForThePanelHost(Checks):
    # While the window is being redirected to the panel host, it still shows the page that left:
    # an address still being loaded is not the window's page.
    CASES = [
        Case("app_ready", "vandik_app_ready", {}, error=READY_REFUSED),
        Case("gate_open", "vandik_gate_open", {}, error=GATE_REFUSED),
    ]

    def test_a_page_on_its_way_to_the_panel_host_is_not_the_own_page(self):
        e2e.set_routes([
            {"method": "GET", "path": "/dispatch/to-panel", "status": 302,
             "headers": {"Location": "https://app.vandik.io/dispatch/slow.html"}},
            {"method": "GET", "path": "/dispatch/slow.html", "status": 200, "headers": {"Content-Type": "text/html"},
             "body": "<p>slow</p>", "delay_ms": 15000}])
        e2e.write_page("/dispatch/leaving.html", LEAVING_PAGE % {
            "target": json.dumps("https://x.vandik.io/dispatch/to-panel"),
            "calls": json.dumps([[c.name, c.command] for c in self.CASES]), "page": json.dumps("leaving")})
        e2e.write_page("/dispatch/hop-leaving.html",
                       HOP_PAGE % json.dumps("https://x.vandik.io/dispatch/leaving.html"))
        with start_shell(["https://app.vandik.io/dispatch/hop-leaving.html"], name="leaving") as shell:
            body, answers = answers_of(shell, "leaving")
            self.assertEqual(body["href"], "https://x.vandik.io/dispatch/leaving.html")
            # The redirect was followed; its page, 15 s away, came after the calls.
            e2e.wait_for_request(lambda r: r["path"] == "/dispatch/slow.html", what="the redirected load")
            self.check_answers(answers, self.CASES)


class OpenAppWindow(Checks):
    # Refused calls first: had any of them started a copy, it would be running when the last
    # answer arrives, since a start answers only once the new program has been executed.
    REFUSED = [
        Case("url_missing", "vandik_open_app_window", {}, error=URL_MISSING),
        Case("url_null", "vandik_open_app_window", {"url": None}, error=URL_MISSING),
        Case("url_a_number", "vandik_open_app_window", {"url": 5}, error=URL_NOT_STRING),
        Case("byte_payload", "vandik_open_app_window", BYTES,
             error="command vandik_open_app_window: invalid argument url: arguments are raw bytes, not a JSON object"),
        Case("not_an_address", "vandik_open_app_window", {"url": "app.vandik.io/app/x"}, error="bad address"),
        Case("https_without_host", "vandik_open_app_window", {"url": "https://"}, error="bad address"),
        Case("plain_http", "vandik_open_app_window", {"url": "http://app.vandik.io/app/x"},
             error="foreign host refused"),
        Case("sub_domain", "vandik_open_app_window", {"url": "https://sub.app.vandik.io/app/x"},
             error="foreign host refused"),
        Case("foreign_host", "vandik_open_app_window", {"url": "https://evil.test/app/x"},
             error="foreign host refused"),
    ]
    STARTED = [Case("upper_case_with_default_port", "vandik_open_app_window",
                    {"url": "HTTPS://APP.VANDIK.IO:443/app/x?y=1"}, ok=None)]

    def test_a_copy_starts_on_the_normalised_address_and_refusals_start_nothing(self):
        serve_calls("/dispatch/open.html", "open", [c.call() for c in self.REFUSED + self.STARTED])
        with start_shell(["https://app.vandik.io/dispatch/open.html"]) as shell:
            _, answers = answers_of(shell, "open")
            self.check_answers(answers, self.REFUSED + self.STARTED)

            copies = [p for p in shell_processes() if p[0] != shell.popen.pid]
            self.assertEqual(len(copies), 1, shell_processes())
            pid, ppid, _, argv = copies[0]
            self.assertEqual(argv[1:], ["https://app.vandik.io/app/x?y=1"])
            self.assertEqual(os.path.realpath(argv[0]), os.path.realpath(e2e.binary()))
            self.assertNotEqual(ppid, shell.popen.pid, "the copy is released, not kept as a child")

            get = e2e.wait_for_request(lambda r: r["method"] == "GET" and r["path"] == "/app/x?y=1",
                                       timeout=40, what="the copy's page request")
            self.assertEqual((get["scheme"], get["host"], get["port"]), ("https", "app.vandik.io", 443))
            # A refused call never reached the start-address rule of a copy.
            self.assertEqual([r for r in e2e.read_requests() if r["path"] == PANEL_PATH], [])
            self.assertEqual(e2e.zombies_of(shell.popen.pid), [])
            self.assertEqual(len(shell_processes()), 2)

            # The copy writes to the standard error it inherited, with the environment it inherited:
            # both shells log the switched-off sign-in and their loaded page into the same file.
            e2e.wait_for(lambda: shell.stderr().count('window "main": page loaded') == 2, 40,
                         what="the copy's load line in the inherited standard error")
            self.assertEqual(shell.stderr().count("[vandik-signin] start: off\n"), 2, shell.stderr())
            os.kill(pid, 15)


if __name__ == "__main__":
    e2e.main()
