"""Helpers of the shared sign-in tests: the keyring item, the sign-in directory, the double's sign-in
answers, and a page that makes the calls a test hands it one at a time."""
import json
import os
import shutil
import time

import e2e

SERVICE = "io.vandik.desktop.signin"
OURS = ["service", SERVICE, "username", "shared", "target", "default"]
STORED_TOKEN = "stored.Refresh-token/0123456789+=~_"
STORED = '{"v":1,"user_id":"u-7","refresh_token":"%s","updated_at":1700000000000}' % STORED_TOKEN

# What the double hands out by default (platform_double.SIGNIN_VALUES).
TICKET = "ticket-0123456789abcdef"
USER = "u-42"
EXCHANGE_ACCESS = "access-from-exchange-0001"
EXCHANGE_REFRESH = "refresh-from-exchange-0002"
REFRESH_ACCESS = "access-after-refresh-0003"
ROTATED = "refresh-after-refresh-0004"
SESSION_COOKIE = "vd_session=session-cookie-0005"

# Nothing of these may appear outside the keyring.
SECRETS = [STORED_TOKEN, TICKET, EXCHANGE_ACCESS, EXCHANGE_REFRESH, REFRESH_ACCESS, ROTATED,
           "session-cookie-0005", "/api/sso/session"]


def signin_dir(home=None):
    """The directory rule of the family: the runtime directory and a hash of HOME."""
    h = 0x84222325
    for b in (home or os.environ["HOME"]).encode():
        h = ((h ^ b) * 0x1B3) & 0xFFFFFFFF
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "vandik-signin-%08x" % h)


def store_item(secret=STORED):
    r = e2e.run(["secret-tool", "store", "--label=seeded"] + OURS, stdin=secret.encode())
    assert r.returncode == 0, r.stderr


def clear_items():
    e2e.run(["secret-tool", "clear", "service", SERVICE])


def stored():
    """The stored record as a dict, the raw text when it is not JSON, or None without an item."""
    r = e2e.run(["secret-tool", "lookup"] + OURS)
    if r.returncode != 0 or not r.stdout:
        return None
    text = r.stdout.decode("utf-8", "replace")
    try:
        return json.loads(text)
    except ValueError:
        return text


def set_signin(routes=(), **answers):
    """The double's sign-in answers: ticket=, exchange=, refresh=, logout=, session= ("ok", a status,
    "bad", "hang") and values={...}; every endpoint not named answers "ok". `routes` go first."""
    tmp = os.environ["DOUBLE_ROUTES"] + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"routes": list(routes) + [PANEL_ROUTE], "signin": answers}, f)
    os.replace(tmp, os.environ["DOUBLE_ROUTES"])


def hold_lock(home=None):
    """A fresh device.lock of another holder."""
    d = signin_dir(home)
    os.makedirs(d, exist_ok=True)
    path = os.path.join(d, "device.lock")
    with open(path, "w") as f:
        f.write("1\n")
    return path


def marker(home=None):
    try:
        with open(os.path.join(signin_dir(home), "signed-out-at")) as f:
            return f.read()
    except FileNotFoundError:
        return None


def write_marker(text, home=None):
    d = signin_dir(home)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "signed-out-at"), "w") as f:
        f.write(text)


def signin_requests():
    return [r for r in e2e.read_requests() if r["path"].split("?")[0].startswith("/api/")]


def assert_no_secret_in(test, *texts, home=None):
    """No token, ticket or hand-off address in the given outputs nor in the sign-in directory."""
    for text in texts:
        for secret in SECRETS:
            test.assertNotIn(secret, text)
    top = signin_dir(home)
    for root, _, files in os.walk(top):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                data = f.read()
            for secret in SECRETS:
                test.assertNotIn(secret.encode(), data, os.path.join(root, name))


# A page that fetches its calls one at a time from /plan/<run>/next.json, makes each once, and reports the
# answer with what the page sees (address, cookies, the panel global). Reports are keepalive fetches, so an
# answer still arrives when the call has sent the window elsewhere. A page loaded again (the window reset)
# takes only calls it has not made: the driver removes each plan once answered.
DRIVER_PAGE = """<!doctype html><html><head><meta charset=utf-8><title>driver</title><script>
function report(obj) {
  return fetch('/__report', {method: 'POST', keepalive: true, body: JSON.stringify(obj)});
}
const RUN = new URLSearchParams(location.search).get('run');
(async () => {
  document.cookie = 'probe=' + RUN + '; Secure; Path=/';
  await report({run: RUN, step: 'loaded', href: location.href, cookie: document.cookie,
                panel_url: window.__VD_PANEL_URL});
  let done = -1;
  for (;;) {
    let step = null;
    try {
      const r = await fetch('/plan/' + RUN + '/next.json', {cache: 'no-store'});
      step = JSON.parse(await r.text());
    } catch (e) {}
    if (!step || step.i === done) {
      await new Promise(wake => setTimeout(wake, 50));
      continue;
    }
    done = step.i;
    let result;
    try {
      result = {ok: true, value: await window.__VANDIK_SHELL__.invoke(step.command, step.args)};
    } catch (e) {
      result = {ok: false, error: typeof e === 'string' ? e : 'thrown: ' + String(e)};
    }
    await report({run: RUN, step: step.i, href: location.href, cookie: document.cookie, result});
  }
})();
</script></head><body>driver</body></html>"""

# The panel address's page: reports what it sees when it loads.
PANEL_PAGE = """<!doctype html><html><head><meta charset=utf-8><title>panel</title><script>
%(report)s
report({run: 'panel', step: 'loaded', href: location.href, cookie: document.cookie,
        panel_url: window.__VD_PANEL_URL});
</script></head><body>panel</body></html>"""


# The panel address's path has no file name extension to serve it by: a route gives it its type.
PANEL_ROUTE = {"method": "GET", "path": "/app/teralune", "status": 200,
               "headers": {"Content-Type": "text/html; charset=utf-8"}, "body": PANEL_PAGE % {"report": e2e.REPORT_JS}}


def fresh_state():
    """No keyring item, no sign-in directory, every sign-in endpoint answering, the test pages served and
    no request recorded yet."""
    clear_items()
    shutil.rmtree(signin_dir(), ignore_errors=True)
    set_signin()
    serve_pages()
    e2e.clear_requests()


def serve_pages():
    e2e.write_page("/signin/driver.html", DRIVER_PAGE)


def loads(run):
    return [b for b in e2e.reports() if b.get("run") == run and b.get("step") == "loaded"]


def wait_load(run, count=1, timeout=40):
    return e2e.wait_for(lambda: len(loads(run)) >= count and loads(run)[count - 1], timeout,
                        what="load %d of page %s" % (count, run))


class Driver:
    """Hands the driver page of one run its calls, one at a time, and gives back each answer."""

    def __init__(self, shell, run):
        self.shell, self.run, self.next = shell, run, 0

    def call(self, command, args=None, timeout=40):
        i = self.next
        self.next += 1
        plan = "/plan/%s/next.json" % self.run
        e2e.write_page(plan, json.dumps({"i": i, "command": command, "args": args or {}}))

        def answered():
            for body in e2e.reports():
                if body.get("run") == self.run and body.get("step") == i:
                    return body
            if self.shell.popen.poll() is not None:
                raise AssertionError("the shell ended early: %s" % self.shell.stderr())
            return None
        try:
            self.last = e2e.wait_for(answered, timeout, what="the answer to %s" % command)
        finally:
            os.remove(os.path.join(os.environ["DOUBLE_PAGES"], plan.lstrip("/")))
        return self.last["result"]


def driver_address(run):
    return "https://app.vandik.io/signin/driver.html?run=%s" % run


def elapsed_since(start):
    return time.monotonic() - start
