#!/usr/bin/env python3
# sandbox: --display
"""The main window's initialization script in the real program: the page globals of its prefix,
the launcher scope guard on real navigations, and its decision function over a table."""
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
START = e2e.PANEL  # the compiled-in panel address, the start address when no argument is given
ORIGIN = "https://app.vandik.io"

# The panel page: reports what it sees, then takes the next step of the plan. A step names the
# address to go to and what to do with the bounce record first ("clear" it, "keep" it, or "junk":
# a stored text that is not JSON, which makes the guard count in the address instead).
PANEL_PAGE = """<!doctype html><html><head><meta charset=utf-8><title>panel</title><script>
%(report)s
const PLAN = %(plan)s;
const step = Number(sessionStorage.getItem('test.step') || 0);
report({panel: true, step, href: location.href, referrer: document.referrer,
        panel_url: window.__VD_PANEL_URL, has_boot_lang: '__VD_BOOT_LANG' in window,
        boot_lang: window.__VD_BOOT_LANG}).then(() => {
  if (step >= PLAN.length) return;
  const next = PLAN[step];
  sessionStorage.setItem('test.step', String(step + 1));
  if (next.record === 'clear') sessionStorage.removeItem('vandik.scope.bounce');
  if (next.record === 'junk') sessionStorage.setItem('vandik.scope.bounce', 'not json');
  if (next.by === 'link') {
    const a = document.createElement('a');
    a.href = next.to;
    document.body.appendChild(a);
    a.click();
  } else {
    location.href = next.to;
  }
});
</script></head><body>panel</body></html>"""

# Every other page: if the guard leaves it alone, it reports where it is and goes on, to its `go`
# query value or back to the panel. A page that the guard sends away is gone before it reports.
LANDING_PAGE = """<!doctype html><html><head><meta charset=utf-8><title>landing</title><script>
%(report)s
setTimeout(() => {
  report({landed: location.href, referrer: document.referrer}).then(() => {
    location.href = new URLSearchParams(location.search).get('go') || %(start)s;
  });
}, 1500);
</script></head><body>landing</body></html>"""


def html_route(path, body):
    return {"method": "GET", "path": path, "status": 200,
            "headers": {"Content-Type": "text/html; charset=utf-8"}, "body": body}


def serve_pages(plan):
    landing = LANDING_PAGE % {"report": e2e.REPORT_JS, "start": json.dumps(START)}
    e2e.set_routes([html_route("/app/teralune", PANEL_PAGE % {"report": e2e.REPORT_JS, "plan": json.dumps(plan)})] +
                   [html_route(p, landing) for p in ("/home", "/auth", "/api/status", "/app/other",
                                                     "/app/teralune/sub", "/app/teralunex")])
    e2e.write_page("/index.html", landing)
    e2e.write_page("/index.htm", landing)


class Case(unittest.TestCase):
    def setUp(self):
        # One double serves the whole file: each case reads only its own requests.
        e2e.clear_requests()


def start_shell(args=(), env=None, name="shell"):
    full = {"VANDIK_SHARED_SIGNIN": "0"}
    full.update(env or {})
    return e2e.start_shell(list(args), env=full, name=name)


class ScopeGuard(Case):
    # (name, step, where the window must end up: "back" to the start address, or "stays").
    CASES = [
        ("root", {"to": ORIGIN + "/"}, "back"),
        ("index_html", {"to": ORIGIN + "/index.html"}, "back"),
        ("index_htm", {"to": ORIGIN + "/index.htm"}, "back"),
        ("home", {"to": ORIGIN + "/home"}, "back"),
        ("root_with_another_query", {"to": ORIGIN + "/?x=1"}, "back"),
        ("root_with_next", {"to": ORIGIN + "/?next=/app/other"}, "stays"),
        ("root_with_empty_ticket", {"to": ORIGIN + "/?ticket"}, "stays"),
        ("api", {"to": ORIGIN + "/api/status"}, "stays"),
        ("auth", {"to": ORIGIN + "/auth"}, "stays"),
        ("own_panel_sub_path", {"to": ORIGIN + "/app/teralune/sub"}, "stays"),
        ("longer_panel_name", {"to": ORIGIN + "/app/teralunex"}, "stays"),
        ("other_panel_by_link_from_own", {"to": ORIGIN + "/app/other", "by": "link"}, "stays"),
        # The root with `next` stays, and its link on to another panel comes from the launcher.
        ("other_panel_from_the_launcher", {"to": ORIGIN + "/?next=1&go=/app/other"}, "stays, then back"),
        ("other_host", {"to": "https://x.vandik.io/"}, "stays"),
        ("other_port", {"to": "https://app.vandik.io:8443/"}, "stays"),
    ]

    def test_the_main_window_comes_back_from_the_launcher_only(self):
        plan = [dict(step, record="clear") for _, step, _ in self.CASES]
        serve_pages(plan)
        with start_shell(name="guard") as shell:
            e2e.wait_for_report(lambda b: b.get("panel") and b["step"] == len(plan), 120,
                                what="the end of the plan")
            reports = e2e.reports()
            self.assertEqual(shell.popen.poll(), None, shell.stderr())
        panels = [b for b in reports if b.get("panel")]
        self.assertEqual([b["step"] for b in panels], list(range(len(plan) + 1)))
        # Every return to the panel is at the start address itself (a bounce uses start's href).
        self.assertEqual({b["href"] for b in panels}, {START})
        landed = [b["landed"] for b in reports if "landed" in b]
        for name, step, outcome in self.CASES:
            with self.subTest(name):
                stayed = step["to"] in landed
                self.assertEqual(stayed, outcome != "back", landed)
        # The link from the own panel landed on /app/other once; the visit from the launcher did not.
        self.assertEqual(landed.count(ORIGIN + "/app/other"), 1, landed)
        gets = [r["path"] for r in e2e.read_requests() if r["method"] == "GET" and r["host"] == "app.vandik.io"]
        for path in ("/", "/index.html", "/index.htm", "/home", "/?x=1"):
            self.assertIn(path, gets)
        self.assertEqual(gets.count("/app/other"), 2, "linked from the panel, then from the launcher")

    def test_three_bounces_within_15_seconds_then_the_launcher_stays(self):
        plan = [{"to": ORIGIN + "/", "record": "clear"}, {"to": ORIGIN + "/?a=2", "record": "keep"},
                {"to": ORIGIN + "/?a=3", "record": "keep"}, {"to": ORIGIN + "/?a=4", "record": "keep"}]
        serve_pages(plan)
        with start_shell(name="bounces"):
            e2e.wait_for_report(lambda b: b.get("landed") == ORIGIN + "/?a=4", 60, what="the fourth landing")
            landed = [b["landed"] for b in e2e.reports() if "landed" in b]
        self.assertEqual(landed, [ORIGIN + "/?a=4"])

    def test_without_session_storage_the_count_travels_in_the_address(self):
        plan = [{"to": ORIGIN + "/", "record": "junk"}, {"to": ORIGIN + "/?vdb=1", "record": "junk"},
                {"to": ORIGIN + "/?vdb=2", "record": "junk"}]
        serve_pages(plan)
        with start_shell(name="address-count"):
            e2e.wait_for_report(lambda b: b.get("landed") == ORIGIN + "/?vdb=2", 60, what="the third landing")
            reports = e2e.reports()
        panels = [b["href"] for b in reports if b.get("panel")]
        self.assertEqual(panels[:3], [START, START + "&vdb=1", START + "&vdb=2"])
        self.assertEqual([b["landed"] for b in reports if "landed" in b], [ORIGIN + "/?vdb=2"])


# Evaluates the decision function over a table, then runs the whole script a second time in the
# same document after moving the address (without a load) to the launcher root, where a first run
# would bounce: the second run must change nothing.
TABLE_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>
%(report)s
const ROWS = %(rows)s;
const SCRIPT = %(script)s;
const sleep = ms => new Promise(r => setTimeout(r, ms));
(async () => {
  const target = window.__vdScopeTarget;
  const storage = JSON.stringify(sessionStorage);
  const here = location.href;
  const results = {};
  for (const [name, start, h, referrer] of ROWS) results[name] = target(start, h, referrer);
  const untouched = location.href === here && JSON.stringify(sessionStorage) === storage;
  history.replaceState(null, '', '/');
  const wouldBounce = target(window.__VD_PANEL_URL, location.href, '');
  (0, eval)(SCRIPT);
  await sleep(2000);
  await report({table: true, results, untouched, would_bounce: wouldBounce,
                same_function: window.__vdScopeTarget === target, after_second_run: location.href,
                desktop: window.__VANDIK_DESKTOP__, bridge: window.__VANDIK_DESKTOP_BRIDGE_INSTALLED__,
                guard: window.__VD_SCOPE_GUARD__});
})();
</script></head><body>table</body></html>"""

S = START
R = ORIGIN
TABLE = [
    # (name, start, here, referrer, expected)
    ("root", S, R + "/", "", S),
    ("origin_only", S, R, "", S),
    ("index_html", S, R + "/index.html", "", S),
    ("index_htm", S, R + "/index.htm", "", S),
    ("home", S, R + "/home", "", S),
    ("home_with_query_and_fragment", S, R + "/home?x=1#y", "", S),
    ("explicit_default_port", S, "https://app.vandik.io:443/", "", S),
    ("home_sub_path", S, R + "/home/x", "", ""),
    ("index_php", S, R + "/index.php", "", ""),
    ("own_panel", S, R + "/app/teralune", "", ""),
    ("own_panel_sub_path", S, R + "/app/teralune/a/b", "", ""),
    ("own_panel_longer_name", S, R + "/app/teralunex", "", ""),
    ("api", S, R + "/api/sso/session?x=1", "", ""),
    ("other_panel", S, R + "/app/other", "", ""),
    ("other_panel_from_root", S, R + "/app/other", R + "/", S),
    ("other_panel_from_home", S, R + "/app/other", R + "/home", S),
    ("other_panel_from_own_panel", S, R + "/app/other", S, ""),
    ("other_panel_from_another_hosts_root", S, R + "/app/other", "https://x.vandik.io/", ""),
    ("other_panel_bad_referrer", S, R + "/app/other", "::", ""),
    ("other_host", S, "https://x.vandik.io/", "", ""),
    ("other_port", S, "https://app.vandik.io:8443/", "", ""),
    ("plain_http", S, "http://app.vandik.io/", "", ""),
    ("start_exempt_browser", R + "/app/browser?x=1", R + "/", "", ""),
    ("start_under_browser", R + "/app/browser/x", R + "/", "", ""),
    ("start_browser_longer_name", R + "/app/browserx", R + "/", "", R + "/app/browserx"),
    ("start_not_a_panel", R + "/home", R + "/", "", ""),
    ("start_app_alone", R + "/app/", R + "/", "", ""),
    ("start_empty_panel_segment", R + "/app//x", R + "/", "", ""),
    ("start_as_the_parser_writes_it", "HTTPS://APP.VANDIK.IO:443/app/t?a=1", R + "/", "", R + "/app/t?a=1"),
    ("start_unparsable", "not an address", R + "/", "", ""),
    ("here_relative", S, "/", "", ""),
    ("not_texts", None, None, None, ""),
] + [("hand_off_key_" + key, S, R + "/?" + key, "", "")
     for key in ("auth", "next", "redirect", "share", "vandik_sso", "signin", "login", "ticket")] + [
    ("hand_off_key_with_value", S, R + "/home?x=1&next=%2Fapp%2Fz", "", ""),
    ("similar_key_is_no_hand_off", S, R + "/?nextpage=1", "", S),
]


def init_script_text():
    with open(os.path.join(REPO, "scripts", "init-script.js"), encoding="utf-8") as f:
        return f.read().replace("@VANDIK_PLATFORM_DOMAIN@", "vandik.io")


class DecisionFunction(Case):
    def test_the_published_function_over_a_table_and_a_second_run_changes_nothing(self):
        page = TABLE_PAGE % {"report": e2e.REPORT_JS, "rows": json.dumps([r[:4] for r in TABLE]),
                             "script": json.dumps(init_script_text())}
        e2e.set_routes([html_route("/app/teralune/table", page)])
        with start_shell([ORIGIN + "/app/teralune/table"], name="table"):
            body = e2e.wait_for_report(lambda b: b.get("table"), 40, what="the table's answers")
        for name, _, _, _, expected in TABLE:
            with self.subTest(name):
                self.assertEqual(body["results"][name], expected)
        self.assertTrue(body["untouched"], "the decision function navigated or wrote")
        self.assertEqual(body["would_bounce"], ORIGIN + "/app/teralune/table")
        self.assertTrue(body["same_function"])
        self.assertEqual(body["after_second_run"], ORIGIN + "/")
        self.assertEqual((body["desktop"], body["bridge"], body["guard"]), (True, True, True))


class Prefix(Case):
    def check_globals(self, args, env, panel_url, boot_lang):
        serve_pages([])
        with start_shell(args, env=env, name="prefix"):
            body = e2e.wait_for_report(lambda b: b.get("panel"), 40, what="the panel page")
        self.assertEqual(body["panel_url"], panel_url)
        self.assertTrue(body["has_boot_lang"])
        self.assertEqual(body["boot_lang"], boot_lang)

    def test_the_compiled_in_panel_address_and_the_boot_language(self):
        self.check_globals([], {"LC_ALL": None, "LC_MESSAGES": None, "LANG": "fa_IR.UTF-8"}, START, "fa")

    def test_a_typed_address_reads_back_exactly_with_an_empty_language(self):
        typed = ORIGIN + '/app/teralune?q="a\\b\tc\u200c\u3000d\'e'
        self.check_globals([typed], {"LC_ALL": "C", "LC_MESSAGES": None, "LANG": "fil_PH"}, typed, "")


if __name__ == "__main__":
    e2e.main()
