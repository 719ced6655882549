#!/usr/bin/env python3
# sandbox: --display
"""The gate and ready signals from the embedded placeholder page, which the main window opens for a
start address whose first four bytes are not "http". That page has no script of its own, so the
test makes its calls through WebKit's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER), which runs
them in the page like its own script."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
import inspector  # noqa: E402
from inspector import PLACEHOLDER, PageInspector  # noqa: E402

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
        env = {"VANDIK_SHARED_SIGNIN": "0", "WEBKIT_INSPECTOR_HTTP_SERVER": inspector.INSPECTOR}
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
