#!/usr/bin/env python3
# sandbox: --wm
"""What a hostile page can do to the real program: from a foreign frame inside the panel page, a
sandboxed frame, a worker, or the granted panel page itself. The shell must stay alive and answer,
leave the user's files alone, and keep the panel answering while a frame loops on dialogs."""
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402

PAGES = "/app/teralune/hostile/"
PANEL = "https://app.vandik.io" + PAGES
FOREIGN = "https://evil.test" + PAGES
READY = "vandik_app_ready"

# Every kind of body a page can give fetch, each sent with and without the call header.
BODIES_JS = """
const KINDS = {
  none: () => undefined,
  text: () => 'J{}',
  bytes: () => new Uint8Array([74, 123, 125]),
  empty_blob: () => new Blob([]),
  blob: () => new Blob(['J{}']),
  typed_blob: () => new Blob(['J{}'], {type: 'text/plain;charset=UTF-8'}),
  file: () => new File(['J{}'], 'x.json'),
  form: () => { const f = new FormData(); f.append('a', 'b'); return f; },
  form_with_blob: () => { const f = new FormData(); f.append('a', new Blob(['x'])); return f; },
  form_with_file: () => { const f = new FormData(); f.append('a', new File(['x'], 'x.txt')); return f; },
  params: () => new URLSearchParams('a=b'),
  stream: () => new ReadableStream({start(c) { c.enqueue(new Uint8Array([74])); c.close(); }}),
  huge: () => 'J"' + 'x'.repeat(20 * 1024 * 1024) + '"',
};
async function send(command, body, call) {
  const init = {method: 'POST', cache: 'no-store'};
  if (body !== undefined) init.body = body;
  if (body instanceof ReadableStream) init.duplex = 'half';
  if (call) init.headers = {'Vandik-Call': call};
  try {
    const r = await fetch('vandik-ipc://localhost/' + encodeURIComponent(command), init);
    return [r.status, JSON.parse(await r.text())];
  } catch (e) {
    return ['thrown', String(e).split(':')[0]];
  }
}
async function allBodies() {
  const out = {};
  for (const [name, make] of Object.entries(KINDS)) {
    out[name] = await send('%(command)s', make(), null);
    out[name + '+call'] = await send('%(command)s', make(), 'J{}');
  }
  return out;
}
"""


def bodies_js(command=READY):
    return BODIES_JS % {"command": command}


def page(script, extra=""):
    return "<!doctype html><meta charset=utf-8><body>%s<script>%s\n%s</script></body>" % (extra, e2e.REPORT_JS, script)


def wait_report(shell, kind, timeout=30):
    def find():
        for body in e2e.reports():
            if body.get("kind") == kind:
                return body
        if shell.popen.poll() is not None:
            raise AssertionError("the shell ended (%s) waiting for %s: %s" % (shell.popen.returncode, kind,
                                                                          shell.stderr()[-2000:]))
        return None
    return e2e.wait_for(find, timeout, what="the %s report" % kind)


# The panel page calls once more when `ready` settles: the bridge still answers it.
AFTER_JS = """
async function after(ready) {
  await ready;
  let value;
  try { value = {ok: await window.__VANDIK_SHELL__.invoke('%s', {})}; } catch (e) { value = {err: e}; }
  await report({kind: 'after', value});
}
""" % READY

BODY_KINDS = ["none", "text", "bytes", "empty_blob", "blob", "typed_blob", "file", "form", "form_with_blob",
              "form_with_file", "params", "stream", "huge"]


def expected_answers(granted):
    out = {}
    for name in BODY_KINDS:
        if name == "stream":
            # WebKit itself refuses to upload a stream, before anything reaches the shell.
            out[name] = out[name + "+call"] = ["thrown", "NotSupportedError"]
            continue
        out[name] = [400, "malformed call"]
        out[name + "+call"] = [200, None] if granted else [403, "command %s: not allowed" % READY]
    return out


class Bodies(unittest.TestCase):
    """Each kind of body from each kind of caller: without the call header every call is malformed,
    with it the body is never looked at; the gate answers as ever."""

    def test_no_body_of_any_kind_harms_the_shell(self):
        worker_js = bodies_js() + "allBodies().then(seen => postMessage(seen));"
        e2e.write_page(PAGES + "bodies_frame.html", page(bodies_js() + """
(async () => {
  await report({kind: 'foreign', origin: location.origin, seen: await allBodies()});
  const worker = new Worker(URL.createObjectURL(new Blob([%s])));
  worker.onmessage = e => report({kind: 'worker', seen: e.data});
})();""" % json.dumps(worker_js)))
        # A sandboxed frame's origin is null; it reports to the panel host, which answers any origin.
        e2e.write_page(PAGES + "bodies_sandboxed.html", page(bodies_js() + """
(async () => {
  const seen = await allBodies();
  await fetch('https://app.vandik.io/__report', {method: 'POST', body: JSON.stringify({kind: 'sandboxed', seen})});
})();"""))
        e2e.write_page(PAGES + "bodies.html", page(bodies_js() + AFTER_JS + """
const mine = allBodies().then(seen => report({kind: 'granted', origin: location.origin, seen}));
after(mine.then(() => new Promise(done => setTimeout(done, 4000))));
""", "<iframe src='%sbodies_frame.html'></iframe>"
             "<iframe sandbox='allow-scripts' src='%sbodies_sandboxed.html'></iframe>" % (FOREIGN, FOREIGN)))
        e2e.clear_requests()
        with e2e.start_shell([PANEL + "bodies.html"], name="bodies") as shell:
            seen = {kind: wait_report(shell, kind) for kind in ("granted", "foreign", "worker", "sandboxed")}
            after = wait_report(shell, "after")
            e2e.quiet_window(1, "the crash, which used to come about half a second after the call")
            self.assertIsNone(shell.popen.poll(), shell.stderr()[-2000:])
        self.assertEqual(seen["granted"]["origin"], "https://app.vandik.io")
        self.assertEqual(seen["foreign"]["origin"], "https://evil.test")
        for kind, granted in (("granted", True), ("foreign", False), ("worker", False), ("sandboxed", False)):
            with self.subTest(kind):
                self.assertEqual(seen[kind]["seen"], expected_answers(granted))
        self.assertEqual(after["value"], {"ok": None})



def attachment(path, filename, body="#!/bin/sh\necho owned\n"):
    return {"method": "GET", "path": PAGES + "dl/" + path, "status": 200, "body": body,
            "headers": {"Content-Type": "application/octet-stream",
                        "Content-Disposition": 'attachment; filename="%s"' % filename}}


class Downloads(unittest.TestCase):
    """Every download is refused before it has a file: from a foreign frame (a frame navigation, a blob
    link), from the panel page (a download link) and as the window's own navigation."""

    ATTEMPTS = 7

    def test_no_download_creates_or_removes_a_file(self):
        home = os.environ["HOME"]
        downloads = os.path.join(home, "Downloads")
        os.makedirs(downloads, exist_ok=True)
        with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        for where in (home, downloads):
            with open(os.path.join(where, "victim.txt"), "w") as f:
                f.write("precious")
        e2e.set_routes([attachment("victim.txt", "victim.txt"), attachment("fresh.sh", "fresh.sh"),
                        attachment("launcher", "evil.desktop"), attachment("dot", ".profile"),
                        attachment("own", "victim.txt")])
        e2e.write_page(PAGES + "dl_frame.html", page("""
for (const name of ['victim.txt', 'fresh.sh', 'launcher', 'dot']) {
  const f = document.createElement('iframe');
  f.src = 'dl/' + name;
  document.body.appendChild(f);
}
const a = document.createElement('a');
a.href = URL.createObjectURL(new Blob(['owned'])); a.download = 'blob-victim.txt';
document.body.appendChild(a); a.click();
"""))
        e2e.write_page(PAGES + "dl.html", page("""
setTimeout(() => {
  const a = document.createElement('a');
  a.href = 'dl/own'; a.download = 'victim.txt';
  document.body.appendChild(a); a.click();
}, 1500);
// The window's own navigation to an attachment, last: the page stays where it is.
setTimeout(() => { location.href = 'dl/victim.txt'; }, 3000);
""", "<iframe src='%sdl_frame.html'></iframe>" % FOREIGN))
        names_before = {w: sorted(os.listdir(w)) for w in (home, downloads)}
        e2e.clear_requests()
        with e2e.start_shell([PANEL + "dl.html"], name="downloads") as shell:
            e2e.wait_for(lambda: shell.stderr().count("download refused") >= self.ATTEMPTS, 30,
                         what="the refusals")
            e2e.quiet_window(3, "the victim's loss, which used to come within a few seconds")
            self.assertIsNone(shell.popen.poll())
            err = shell.stderr()
        for where in (home, downloads):
            with open(os.path.join(where, "victim.txt")) as f:
                self.assertEqual(f.read(), "precious", where)
            new = [n for n in sorted(os.listdir(where)) if n not in names_before[where] and not n.startswith(".")]
            self.assertEqual(new, [], where)
            for name in ("fresh.sh", "evil.desktop", "profile", ".profile", "blob-victim.txt"):
                self.assertFalse(os.path.exists(os.path.join(where, name)), name)
        lines = [line for line in err.splitlines() if "download refused" in line]
        self.assertEqual(set(lines), {'[shell] window "main": download refused'}, err)
        self.assertNotIn("evil.test", err)



# The panel page calls a command every 100 ms for `seconds` and reports when each answer came.
TICKS_JS = """
async function ticks(kind, seconds) {
  const times = [];
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    try { await window.__VANDIK_SHELL__.invoke('%s', {}); times.push(Date.now()); } catch (e) {}
    await new Promise(r => setTimeout(r, 100));
  }
  await report({kind, times, end});
}
""" % READY

# The frame asks again as soon as it may: a loop that yields, or the page's own frames could not
# run between two asks whatever the shell did.
LOOP_JS = """
setTimeout(async () => {
  for (;;) { %s; await new Promise(r => setTimeout(r, 20)); }
}, 300);
"""


def windows_named(name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
    return [w for w in out.stdout.split() if w]


class DialogLoops(unittest.TestCase):
    """A foreign frame that loops on print() or alert() does not hold the panel page."""

    SECONDS = 8
    FIRST_DIALOG_UP = 1.5  # s after the load

    def run_loop(self, name, call, between=None):
        e2e.write_page(PAGES + name + "_frame.html", page(LOOP_JS % call))
        e2e.write_page(PAGES + name + ".html", page(TICKS_JS + "ticks('%s', %d);" % (name, self.SECONDS),
                                                    "<iframe src='%s%s_frame.html'></iframe>" % (FOREIGN, name)))
        e2e.clear_requests()
        with e2e.start_shell([PANEL + name + ".html"], name=name) as shell:
            e2e.wait_loaded(shell)
            if between:
                between(shell)
            seen = wait_report(shell, name, self.SECONDS + 30)
            self.assertIsNone(shell.popen.poll())
            return seen, shell.stderr()

    def assert_answering(self, seen, since=None):
        times = [t for t in seen["times"] if since is None or t >= since]
        self.assertGreater(len(times), 2, seen)
        gaps = [b - a for a, b in zip(times, times[1:])] + [seen["end"] - times[-1]]
        self.assertLess(max(gaps), 1000, gaps)

    def test_a_print_loop_gets_one_dialog_and_the_panel_answers(self):
        dialogs = []

        def count_dialogs(shell):
            for _ in range(int(self.SECONDS / 0.5)):
                dialogs.append(len(windows_named("^Print$")))
                time.sleep(0.5)

        seen, err = self.run_loop("print_loop", "print()", count_dialogs)
        self.assert_answering(seen)
        # One dialog, opened once and left open: every other ask is refused at once.
        self.assertEqual(max(dialogs), 1, dialogs)
        self.assertGreater(err.count('[shell] window "main": print refused'), 10)

    def test_a_foreign_top_document_cannot_print(self):
        e2e.write_page(PAGES + "print_foreign.html", page("setTimeout(() => { print(); report({kind: 'printed'}); }, 300);"))
        e2e.write_page(PAGES + "to_foreign_print.html", page("location.href = '%sprint_foreign.html';" % FOREIGN))
        e2e.clear_requests()
        with e2e.start_shell([PANEL + "to_foreign_print.html"], name="print_foreign") as shell:
            wait_report(shell, "printed")
            e2e.quiet_window(1, "a print dialog")
            self.assertEqual(windows_named("^Print$"), [])
            self.assertIn('[shell] window "main": print refused', shell.stderr())

    def test_an_alert_loop_is_dismissed_after_the_first_and_the_panel_answers(self):
        dismissed_at = []

        def dismiss_the_first(shell):
            # The first dialog is WebKit's own, drawn in the page; the user closes it. Nothing outside the
            # page can see it open, so it is given the time it takes to come up.
            time.sleep(self.FIRST_DIALOG_UP)
            subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "vandik", "windowactivate", "--sync"],
                           capture_output=True)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            dismissed_at.append(time.time() * 1000)

        seen, err = self.run_loop("alert_loop", "alert('again')", dismiss_the_first)
        self.assert_answering(seen, since=dismissed_at[0] + 200)
        self.assertGreater(err.count('[shell] window "main": script dialog dismissed'), 10)




def rss_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (field, pid))


class Sizes(unittest.TestCase):
    """An update chunk's worth passes whole; past the limit a call is refused without costing the UI
    process its size; a deep value stops the parser at the limit."""

    def test_calls_past_the_limit_are_refused_cheaply(self):
        e2e.write_page(PAGES + "sizes.html", page("""
const shell = window.__VANDIK_SHELL__;
(async () => {
  // 1 MiB as base64 text, as an update chunk carries it.
  const bytes = new Uint8Array(1024 * 1024).map((_, i) => (i * 7) & 255);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  const chunk = btoa(binary);
  const got = new Promise(done => shell.listen('probe://chunk', e => done(e.payload)));
  await shell.invoke('plugin:event|emit', {event: 'probe://chunk', payload: chunk});
  const back = await got;
  const text = 'سلام %%25 %% \\u2028 \\ud83d\\ude00 \\u0000 "q" \\\\ \\n';
  const gotText = new Promise(done => shell.listen('probe://text', e => done(e.payload)));
  await shell.invoke('plugin:event|emit', {event: 'probe://text', payload: {text}});
  const backText = await gotText;
  await report({kind: 'chunk', sent: chunk.length, same: back === chunk, text: backText.text === text});
  await new Promise(r => setTimeout(r, 2000));  // the test takes the process's size now
  const big = 'x'.repeat(4.5 * 1024 * 1024);
  const answers = [];
  for (let i = 0; i < 4; i++) answers.push(await shell.invoke('%s', {big}).then(v => ({ok: v}), e => ({err: e})));
  await report({kind: 'past', answers});
  await new Promise(r => setTimeout(r, 1000));  // the test has read the peak
  const deep = await fetch('vandik-ipc://localhost/%s', {method: 'POST', headers: {'Vandik-Call': 'J' + '['.repeat(3 * 1024 * 1024)}});
  await report({kind: 'deep', answer: [deep.status, JSON.parse(await deep.text())]});
})();
""" % (READY, READY)))
        e2e.clear_requests()
        with e2e.start_shell([PANEL + "sizes.html"], name="sizes") as shell:
            chunk = wait_report(shell, "chunk", 60)
            pid = shell.popen.pid
            before = rss_kib(pid, "VmRSS")
            with open("/proc/%d/clear_refs" % pid, "w") as f:
                f.write("5")  # the peak starts again from here
            past = wait_report(shell, "past", 60)
            peak = rss_kib(pid, "VmHWM")
            print("rss before %d KiB, peak during the calls %d KiB" % (before, peak), file=sys.stderr)
            deep = wait_report(shell, "deep", 60)
            self.assertIsNone(shell.popen.poll())
        self.assertEqual(chunk, {"kind": "chunk", "sent": 1398104, "same": True, "text": True})
        self.assertEqual(past["answers"], [{"err": "command %s: call too large" % READY}] * 4)
        self.assertEqual(deep["answer"], [400, "command %s: malformed call" % READY])
        self.assertLess(peak - before, 64 * 1024)


if __name__ == "__main__":
    e2e.main()
