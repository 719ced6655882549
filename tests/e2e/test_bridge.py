#!/usr/bin/env python3
# sandbox: --display
"""The page bridge of the real program: who may call which command, judged by the calling frame's
origin and the window's label, and calls that must run nothing. Pages report what they saw."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
from inspector import INSPECTOR, PLACEHOLDER, PageInspector  # noqa: E402

PAGES = "/app/teralune/bridge/"
NOT_ALLOWED = "not allowed"

# The same four calls from every page: through window.__VANDIK_SHELL__ where the page has it, and
# straight at the bridge scheme otherwise (as a frame without the global, or an attacker, would).
PROBE_JS = """
const CALLS = ['vandik_app_ready', 'mivo_devtools', 'plugin:window|inner_size', 'plugin:window|set_size'];
async function direct(command) {
  const r = await fetch('vandik-ipc://localhost/' + encodeURIComponent(command),
                        {method: 'POST', headers: {'Vandik-Call': 'J{}'}});
  const value = JSON.parse(await r.text());
  if (!r.ok) throw value;
  return value;
}
async function call(command) {
  try {
    const shell = window.__VANDIK_SHELL__;
    const value = shell ? await shell.invoke(command, {}) : await direct(command);
    return {ok: value};
  } catch (e) {
    return {err: typeof e === 'string' ? e : 'thrown: ' + e};
  }
}
async function probe(where) {
  const out = {kind: 'probe', where: where, origin: location.origin, has_global: !!window.__VANDIK_SHELL__};
  for (const c of CALLS) out[c] = await call(c);
  await report(out);
}
"""


def page(script):
    return "<!doctype html><meta charset=utf-8><body><script>%s\n%s\n%s</script></body>" % (
        e2e.REPORT_JS, PROBE_JS, script)


def start_shell(address, name):
    return e2e.start_shell([address], name=name)


def probe_report(where, proc):
    def find():
        if proc.popen.poll() is not None:
            raise AssertionError("the shell ended early: %s" % proc.stderr())
        for body in e2e.reports():
            if body.get("kind") == "probe" and body.get("where") == where:
                return body
        return None
    return e2e.wait_for(find, 30, what="the probe of " + where)


def rejected_as(text):
    return {"err": text}


class Gate(unittest.TestCase):
    """Each row: where the calling frame is, how the main window gets there, and whether the gate
    lets the calls through (then the two unserved ones are unknown, set_size is never granted)."""

    CASES = [
        # name, start page, page that probes (where it is served), expected origin, allowed
        ("platform_host", "top.html", "https://app.vandik.io", True),
        ("foreign_host", "to_foreign.html", "https://evil.test", False),
        ("platform_host_over_http", "to_http.html", "http://app.vandik.io", False),
        ("cross_origin_iframe", "with_foreign_frame.html", "https://evil.test", False),
        ("same_origin_iframe", "with_own_frame.html", "https://app.vandik.io", True),
        ("platform_subdomain_iframe", "with_subdomain_frame.html", "https://x.vandik.io", True),
        ("other_port_iframe", "with_other_port_frame.html", "https://app.vandik.io:8443", False),
    ]

    @classmethod
    def setUpClass(cls):
        e2e.write_page(PAGES + "top.html", page("probe('platform_host');"))
        e2e.write_page(PAGES + "probe_foreign.html", page("probe('foreign_host');"))
        e2e.write_page(PAGES + "probe_http.html", page("probe('platform_host_over_http');"))
        e2e.write_page(PAGES + "to_foreign.html",
                       page("location.href = 'https://evil.test%sprobe_foreign.html';" % PAGES))
        e2e.write_page(PAGES + "to_http.html",
                       page("location.href = 'http://app.vandik.io%sprobe_http.html';" % PAGES))
        for name, origin in [("foreign", "https://evil.test"), ("own", "https://app.vandik.io"),
                             ("subdomain", "https://x.vandik.io"), ("other_port", "https://app.vandik.io:8443")]:
            where = {"foreign": "cross_origin_iframe", "own": "same_origin_iframe",
                     "subdomain": "platform_subdomain_iframe", "other_port": "other_port_iframe"}[name]
            e2e.write_page(PAGES + "frame_%s.html" % name, page("probe('%s');" % where))
            e2e.write_page(PAGES + "with_%s_frame.html" % name,
                           "<!doctype html><meta charset=utf-8><iframe src='%s%sframe_%s.html'></iframe>"
                           % (origin, PAGES, name))

    def test_the_calling_frame_is_judged(self):
        for name, start, origin, allowed in self.CASES:
            with self.subTest(name):
                e2e.clear_requests()
                with start_shell("https://app.vandik.io" + PAGES + start, name) as shell:
                    seen = probe_report(name, shell)
                self.assertEqual(seen["origin"], origin)
                # The global is the top frame's; a frame has to call the scheme itself.
                self.assertEqual(seen["has_global"], "iframe" not in name)
                set_size = seen["plugin:window|set_size"]
                self.assertEqual(set_size, rejected_as("command plugin:window|set_size: " + NOT_ALLOWED))
                if allowed:
                    # Passed the gate, and nothing serves them: unknown, which is not "not allowed".
                    self.assertEqual(seen["mivo_devtools"], rejected_as("command mivo_devtools: unknown command"))
                    self.assertEqual(seen["plugin:window|inner_size"],
                                     rejected_as("command plugin:window|inner_size: unknown command"))
                    # The dispatcher's own-page test looks at the window, whose page is the panel host's.
                    self.assertEqual(seen["vandik_app_ready"], {"ok": None})
                else:
                    for command in ("vandik_app_ready", "mivo_devtools", "plugin:window|inner_size"):
                        self.assertEqual(seen[command], rejected_as("command %s: %s" % (command, NOT_ALLOWED)),
                                         command)


class LocalPage(unittest.TestCase):
    """The embedded placeholder page has no script of its own: the probe runs in it through WebKit's
    remote inspector, as the page's own script would."""

    def test_the_placeholder_page_is_the_local_context(self):
        e2e.clear_requests()
        env = {"WEBKIT_INSPECTOR_HTTP_SERVER": INSPECTOR}
        with e2e.start_shell(["HTTPS://APP.VANDIK.IO/app/teralune"], env=env, name="local") as shell:
            self.assertIn('window "main": page loaded', e2e.wait_loaded(shell))
            page = PageInspector(shell)
            try:
                self.assertEqual(page.evaluate("location.href"), PLACEHOLDER)
                # The platform double is not this page's origin: the probe reports through the page.
                page.evaluate(PROBE_JS.replace("await report(out);", "window.__probe = JSON.stringify(out);") +
                              "probe('placeholder'); 'started';")
                seen = json.loads(e2e.wait_for(lambda: page.evaluate("window.__probe"), 20, what="the probe"))
            finally:
                page.close()
        self.assertEqual(seen["origin"], "vandik-app://localhost")
        self.assertTrue(seen["has_global"])
        # Allowed by the gate as Local; the own-page test then says no.
        self.assertEqual(seen["vandik_app_ready"], rejected_as("ready: not the application's own page"))
        self.assertEqual(seen["mivo_devtools"], rejected_as("command mivo_devtools: unknown command"))
        self.assertEqual(seen["plugin:window|inner_size"],
                         rejected_as("command plugin:window|inner_size: unknown command"))
        self.assertEqual(seen["plugin:window|set_size"], rejected_as("command plugin:window|set_size: " + NOT_ALLOWED))


# The page listens for one event, then asks the bridge to emit it in ways that must run nothing,
# then once properly. The listener must see the proper one only: requests are handled in order,
# and each one below is finished before the next starts.
NO_RUN_JS = """
const EMIT = 'vandik-ipc://localhost/' + encodeURIComponent('plugin:event|emit');
function emitCall(tag) { return {'Vandik-Call': 'J' + encodeURIComponent(JSON.stringify({event: 'probe://ran', payload: tag}))}; }
function image(src) {
  return new Promise(done => { const i = new Image(); i.onload = () => done('load'); i.onerror = () => done('error');
                               i.src = src; document.body.appendChild(i); });
}
(async () => {
  const got = [];
  const steps = {};
  let resolveProper;
  const proper = new Promise(r => resolveProper = r);
  await window.__VANDIK_SHELL__.listen('probe://ran', e => { got.push(e.payload); if (e.payload === 'proper') resolveProper(); });
  try {
    const r = await fetch(EMIT, {method: 'POST', mode: 'no-cors', headers: emitCall('no-cors')});
    steps.no_cors = r.type;
  } catch (e) { steps.no_cors = 'failed'; }
  steps.img = await image(EMIT + '?payload=img');
  try {
    const r = await fetch(EMIT, {method: 'PUT', headers: emitCall('put')});
    steps.put = r.status;
  } catch (e) { steps.put = 'failed'; }
  await window.__VANDIK_SHELL__.invoke('plugin:event|emit', {event: 'probe://ran', payload: 'proper'});
  await proper;
  await report({kind: 'no-run', got: got, steps: steps});
})();
"""


class NothingRuns(unittest.TestCase):
    def test_no_cors_img_and_other_methods_run_nothing(self):
        e2e.write_page(PAGES + "no_run.html", page(NO_RUN_JS))
        e2e.clear_requests()
        with start_shell("https://app.vandik.io" + PAGES + "no_run.html", "no_run") as shell:
            seen = e2e.wait_for(lambda: next((b for b in e2e.reports() if b.get("kind") == "no-run"), None)
                                or (shell.popen.poll() is not None and {"ended": shell.stderr()}),
                                30, what="the no-run report")
        self.assertEqual(seen.get("got"), ["proper"], seen)
        # The page could not even read the refusals.
        self.assertEqual(seen["steps"]["no_cors"], "opaque")
        self.assertEqual(seen["steps"]["img"], "error")
        self.assertEqual(seen["steps"]["put"], 405)


# One page listens; what it asks the bridge to emit, to all windows or to its own by label, comes back
# to its handler with the payload intact.
EVENTS_JS = """
(async () => {
  const shell = window.__VANDIK_SHELL__;
  const seen = [];
  let done;
  const finished = new Promise(r => done = r);
  await shell.listen('probe://all', e => seen.push(e));
  await shell.listen('probe://one', e => { seen.push(e); done(); });
  await shell.invoke('plugin:event|emit', {event: 'probe://all', payload: 'to everyone'});
  await shell.invoke('plugin:event|emit_to', {target: 'main', event: 'probe://one', payload: {n: [1, 'two']}});
  await finished;
  await report({kind: 'events', seen: seen.map(e => [e.event, e.payload])});
})();
"""


class Events(unittest.TestCase):
    def test_listen_gets_what_the_page_emits(self):
        e2e.write_page(PAGES + "events.html", page(EVENTS_JS))
        e2e.clear_requests()
        with start_shell("https://app.vandik.io" + PAGES + "events.html", "events") as shell:
            seen = e2e.wait_for(lambda: next((b for b in e2e.reports() if b.get("kind") == "events"), None)
                                or (shell.popen.poll() is not None and {"ended": shell.stderr()}),
                                30, what="the events report")
        self.assertEqual(seen["seen"], [["probe://all", "to everyone"], ["probe://one", {"n": [1, "two"]}]])


if __name__ == "__main__":
    e2e.main()
