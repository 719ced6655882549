#!/usr/bin/env python3
# sandbox: --display
"""The gate and ready signals from the embedded placeholder page, which the main window opens for a
start address whose first four bytes are not "http". That page has no script of its own, so the
test makes its calls through WebKit's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER), which runs
them in the page like its own script."""
import json
import os
import re
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402

try:
    import websocket
except ImportError:  # Debian's python3-websocket, under an interpreter that is not Debian's
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket

INSPECTOR = "127.0.0.1:9222"
PLACEHOLDER = "vandik-app://localhost/index.html"


class PageInspector:
    """Evaluates script in the main window's page through the inspector's page target."""

    def __init__(self, shell):
        def listing():
            try:
                with urllib.request.urlopen("http://%s/" % INSPECTOR, timeout=2) as r:
                    return re.search(r"/socket/\d+/\d+/WebPage", r.read().decode()) and r
            except OSError:
                if shell.popen.poll() is not None:
                    raise AssertionError("the shell ended early: %s" % shell.stderr())
                return None
        e2e.wait_for(listing, 30, what="the inspector's target list")
        with urllib.request.urlopen("http://%s/" % INSPECTOR, timeout=5) as r:
            socket_path = re.search(r"/socket/\d+/\d+/WebPage", r.read().decode()).group(0)
        self.ws = websocket.create_connection("ws://%s%s" % (INSPECTOR, socket_path), timeout=10)
        self.target = None
        while self.target is None:
            message = json.loads(self.ws.recv())
            if message.get("method") == "Target.targetCreated":
                self.target = message["params"]["targetInfo"]["targetId"]
        self.next_id = 1

    def evaluate(self, expression):
        self.next_id += 1
        inner = {"id": self.next_id, "method": "Runtime.evaluate",
                 "params": {"expression": expression, "returnByValue": True}}
        self.ws.send(json.dumps({"id": self.next_id, "method": "Target.sendMessageToTarget",
                                 "params": {"targetId": self.target, "message": json.dumps(inner)}}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("method") != "Target.dispatchMessageFromTarget":
                continue
            reply = json.loads(message["params"]["message"])
            if reply.get("id") == self.next_id:
                result = reply["result"]
                if result.get("wasThrown"):
                    raise AssertionError("the page threw: %s" % result)
                return result["result"].get("value")

    def close(self):
        self.ws.close()


CALLS_JS = """
window.__calls = null;
(async () => {
  const results = {};
  for (const [name, command] of %s) {
    try {
      results[name] = {ok: true, value: await window.__VANDIK_SHELL__.invoke(command, {})};
    } catch (e) {
      results[name] = {ok: false, error: typeof e === 'string' ? e : 'thrown: ' + String(e)};
    }
  }
  window.__calls = JSON.stringify(results);
})();
"started";
"""


class Placeholder(unittest.TestCase):
    # Each row: the call's name, the command, and the rejection text the page must get.
    CASES = [
        ("app_ready", "vandik_app_ready", "ready: not the application's own page"),
        ("gate_open", "vandik_gate_open", "gate: not the application's own page"),
        ("gate_show", "vandik_gate_show", "gate: not the application's own page"),
        ("granted_but_no_arm", "mivo_devtools", "command mivo_devtools: unknown command"),
    ]

    def test_gate_and_ready_refuse_the_placeholder_page(self):
        e2e.clear_requests()
        env = {"VANDIK_SHARED_SIGNIN": "0", "WEBKIT_INSPECTOR_HTTP_SERVER": INSPECTOR}
        with e2e.Proc([e2e.binary(), "HTTPS://APP.VANDIK.IO/app/teralune"], env=env, name="shell") as shell:
            e2e.wait_for(lambda: 'window "main": page loaded' in shell.stderr(), 30, what="the placeholder page")
            page = PageInspector(shell)
            try:
                self.assertEqual(page.evaluate("location.href"), PLACEHOLDER)
                self.assertEqual(page.evaluate(CALLS_JS % json.dumps([[n, c] for n, c, _ in self.CASES])),
                                 "started")
                answers = json.loads(e2e.wait_for(lambda: page.evaluate("window.__calls"), 20,
                                                  what="the answers in the page"))
                self.assertEqual(page.evaluate("location.href"), PLACEHOLDER)
            finally:
                page.close()
            for name, _, error in self.CASES:
                with self.subTest(name):
                    self.assertEqual(answers[name], {"ok": False, "error": error})
            self.assertEqual([r for r in e2e.read_requests() if r["method"] == "GET"], [],
                             "the placeholder is local: the platform sees nothing")


if __name__ == "__main__":
    e2e.main()
