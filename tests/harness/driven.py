"""A test page that a test drives from outside, and readers of X window state.

`DRIVEN_PAGE` polls the double for its next call (`/__drive/<page>?n=<k>`, answered by a route that a
`Driver` adds), makes it through `window.__VANDIK_SHELL__.invoke` and reports the answer. At load it
reports its page globals. The page's name is the `page` query parameter of its address.

The X readers ask the X server and the window manager (xprop, xwininfo, xdotool), never the shell.
"""
import json
import subprocess

import e2e

DRIVEN_PATH = "/drive/page.html"

DRIVEN_PAGE = """<!doctype html><html><head><meta charset=utf-8><title>driven</title><script>
const PAGE = new URLSearchParams(location.search).get('page') || 'unnamed';
function send(obj) {
  obj.page = PAGE;
  obj.href = location.href;
  return fetch('/__report', {method: 'POST', body: JSON.stringify(obj)}).catch(() => {});
}
send({kind: 'loaded', panel: window.__VD_PANEL_URL, has_panel: '__VD_PANEL_URL' in window,
      has_lang: '__VD_BOOT_LANG' in window, title: document.title});
let n = 1;
async function step() {
  let call = null;
  try {
    const r = await fetch('/__drive/' + PAGE + '?n=' + n, {cache: 'no-store'});
    if ((r.headers.get('Content-Type') || '').startsWith('application/json')) call = await r.json();
  } catch (e) {}
  if (call !== null) {
    let answer;
    try {
      if (call.script) {
        answer = {ok: true, value: await (0, eval)(call.script)};
      } else {
        answer = {ok: true, value: await window.__VANDIK_SHELL__.invoke(call.command, call.args)};
      }
    } catch (e) {
      answer = {ok: false, error: typeof e === 'string' ? e : 'thrown: ' + String(e)};
    }
    await send({kind: 'answer', n: n, answer: answer});
    n += 1;
  }
  setTimeout(step, call !== null ? 0 : 100);
}
step();
</script></head><body>driven</body></html>"""

_routes = {}


def serve_driven_page():
    e2e.write_page(DRIVEN_PATH, DRIVEN_PAGE)


def driven_address(page, host="app.vandik.io"):
    return "https://%s%s?page=%s" % (host, DRIVEN_PATH, page)


def reset_routes():
    _routes.clear()
    e2e.set_routes([])


class Driver:
    """Makes the driven page named `page` call commands, one at a time, and gives their answers."""

    def __init__(self, page):
        self.page = page
        self.n = 0

    def loaded(self, timeout=30):
        return e2e.wait_for_report(lambda b: b.get("kind") == "loaded" and b.get("page") == self.page,
                                   timeout, what="the page %s to load" % self.page)

    def send(self, call):
        """Hands the page its next call; gives its number."""
        self.n += 1
        path = "/__drive/%s?n=%d" % (self.page, self.n)
        _routes[path] = {"method": "GET", "path": path, "status": 200,
                         "headers": {"Content-Type": "application/json"}, "body": json.dumps(call)}
        e2e.set_routes(list(_routes.values()))
        return self.n

    def answer(self, n, timeout=20):
        got = e2e.wait_for_report(lambda b: b.get("kind") == "answer" and b.get("page") == self.page
                                  and b.get("n") == n, timeout, what="answer %d of page %s" % (n, self.page))
        return got["answer"]

    def call(self, command, args=None, timeout=20):
        return self.answer(self.send({"command": command, "args": {} if args is None else args}), timeout)

    def run_script(self, script, timeout=20):
        return self.answer(self.send({"script": script}), timeout)


def x(*args):
    done = subprocess.run(list(args), capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
    return done.stdout.decode("utf-8", "replace")


def client_windows(pid):
    """The mapped client windows of the process: {title: window id}."""
    out = {}
    for wid in x("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
        out[x("xdotool", "getwindowname", wid).rstrip("\n")] = wid
    return out


def window_titled(pid, title, timeout=20):
    return e2e.wait_for(lambda: client_windows(pid).get(title), timeout, what="a window titled %r" % title)


def any_window_of(pid, timeout=20):
    """Some window of the process, mapped or not."""
    def find():
        ids = x("xdotool", "search", "--pid", str(pid)).split()
        return ids[0] if ids else None
    return e2e.wait_for(find, timeout, what="a window of the process")


def wm_state(wid):
    """The _NET_WM_STATE atoms of the window, without their prefix."""
    text = x("xprop", "-id", wid, "_NET_WM_STATE")
    if "=" not in text:
        return set()
    return {a.strip().replace("_NET_WM_STATE_", "") for a in text.split("=", 1)[1].split(",") if a.strip()}


def active_window():
    text = x("xprop", "-root", "_NET_ACTIVE_WINDOW")
    if "#" not in text:
        return None
    return int(text.split("#", 1)[1].split(",")[0].strip(), 16)


def frame_extents(wid):
    """(left, right, top, bottom) of the frame the window manager gives the window, or None."""
    text = x("xprop", "-id", wid, "_NET_FRAME_EXTENTS")
    if "=" not in text:
        return None
    return tuple(int(v) for v in text.split("=", 1)[1].split(","))


def is_viewable(wid):
    return "IsViewable" in x("xwininfo", "-id", wid)


def geometry(wid):
    """(x, y, width, height) of the client area, x and y on the root window."""
    values = {}
    for line in x("xwininfo", "-id", wid).splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])


def work_area():
    """(x, y, width, height) of the desktop's work area."""
    text = x("xprop", "-root", "_NET_WORKAREA")
    return tuple(int(v) for v in text.split("=", 1)[1].split(",")[:4])


def frame_center(wid):
    """The centre of the window with its frame, on the root window."""
    left, top, width, height = geometry(wid)
    extents = frame_extents(wid) or (0, 0, 0, 0)
    fx, fy = left - extents[0], top - extents[2]
    fw, fh = width + extents[0] + extents[1], height + extents[2] + extents[3]
    return fx + fw / 2, fy + fh / 2
