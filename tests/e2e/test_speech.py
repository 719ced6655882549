#!/usr/bin/env python3
# sandbox: --display
"""Native speech end to end: the speech bridge of the initialization script and the tts_* commands
of the real program, with a fake spd-say first on PATH that records its arguments (the real `which`
finds it)."""
import json
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The fake speech client: one JSON line per start. With the hang flag present, its cancel call
# never ends.
FAKE_SPD_SAY = """#!/usr/bin/python3
import fcntl, json, os, sys, time
with open(%(log)r, "a", encoding="utf-8") as f:
    fcntl.flock(f, fcntl.LOCK_EX)
    f.write(json.dumps({"args": sys.argv[1:], "pid": os.getpid(), "ppid": os.getppid()}) + "\\n")
if sys.argv[1:] == ["-C"] and os.path.exists(%(hang)r):
    time.sleep(3600)
"""

# A page that runs its steps in order and reports what it saw: the answers of direct calls, the
# number of pongs at chosen moments, and whether it knows it runs in the desktop shell. At a gate
# it reports that it got there and waits until the test opens it.
DRIVER_PAGE = """<!doctype html><html><head><meta charset=utf-8><title>speech</title><script>
%(report)s
const STEPS = %(steps)s;
const sleep = ms => new Promise(r => setTimeout(r, ms));
let pongs = 0;
window.addEventListener('message', e => {
  if (e.data && e.data.type === 'vandik.tts.pong') pongs++;
});
(async () => {
  const results = {}, counts = {}, times = {};
  for (const step of STEPS) {
    if (step.post) {
      window.postMessage(step.post, '*');
    } else if (step.invoke) {
      const begun = performance.now();
      try {
        results[step.name] = {ok: true, value: await window.__VANDIK_SHELL__.invoke(step.invoke, step.args)};
      } catch (e) {
        results[step.name] = {ok: false, error: typeof e === 'string' ? e : 'thrown: ' + String(e)};
      }
      times[step.name] = performance.now() - begun;
    } else if (step.rerun) {
      (0, eval)(step.rerun);
    } else if (step.wait) {
      await sleep(step.wait);
    } else if (step.count) {
      counts[step.count] = pongs;
    } else if (step.gate) {
      await report({page: %(page)s, gate: step.gate});
      for (;;) {
        const r = await fetch('/speech/gates/' + step.gate, {cache: 'no-store'});
        if ((await r.text()).includes('GATE-OPEN')) break;
        await sleep(50);
      }
    }
  }
  await report({page: %(page)s, results, counts, times, pongs, desktop: window.__VANDIK_DESKTOP__ === true});
})();
</script></head><body>speech</body></html>"""

# A frame that asks its parent for speech, counts the answers, then asks it to speak.
FRAME_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>
%(report)s
let pongs = 0;
window.addEventListener('message', e => { if (e.data && e.data.type === 'vandik.tts.pong') pongs++; });
window.parent.postMessage({type: 'vandik.tts.ping'}, '*');
setTimeout(() => {
  window.parent.postMessage({type: 'vandik.tts.speak', text: 'from ' + location.host}, '*');
  fetch('https://app.vandik.io/__report', {method: 'POST', body: JSON.stringify({frame: location.host, pongs})});
}, 2500);
</script></head><body>frame</body></html>"""

# The frames come only once the page's own probe has answered: a ping that arrives while the
# first probe still waits gets no pong.
FRAMES_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>
window.addEventListener('message', e => {
  if (e.data && e.data.type === 'vandik.tts.pong' && !document.querySelector('iframe')) {
    for (const src of %s) {
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.appendChild(frame);
    }
  }
});
window.postMessage({type: 'vandik.tts.ping'}, '*');
</script></head><body></body></html>"""

HOP_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>
location.href = %s;
</script></head><body>hop</body></html>"""


def ping():
    return {"post": {"type": "vandik.tts.ping"}}


def speak(**members):
    return {"post": dict(type="vandik.tts.speak", **members)}


def call(name, command, **args):
    return {"name": name, "invoke": command, "args": args}


class Speech(unittest.TestCase):
    def setUp(self):
        self.bin = os.path.join(e2e.sandbox_dir(), "bin-%d" % time.monotonic_ns())
        os.makedirs(self.bin)
        self.log = os.path.join(self.bin, "speech.log")
        self.hang = os.path.join(self.bin, "hang-cancel")
        self.tool = os.path.join(self.bin, "spd-say")
        with open(self.tool, "w", encoding="utf-8") as f:
            f.write(FAKE_SPD_SAY % {"log": self.log, "hang": self.hang})
        os.chmod(self.tool, 0o755)
        self.shell = None

    def tearDown(self):
        if self.shell is not None:
            self.shell.stop()

    def start(self, name, steps, with_tool=True, address=None):
        path = "/speech/%s.html" % name
        e2e.write_page(path, DRIVER_PAGE % {"report": e2e.REPORT_JS, "steps": json.dumps(steps),
                                            "page": json.dumps(name)})
        search_path = os.environ["PATH"]
        if with_tool:
            search_path = self.bin + ":" + search_path
        env = {"VANDIK_SHARED_SIGNIN": "0", "PATH": search_path}
        self.shell = e2e.start_shell([address or "https://app.vandik.io" + path], env=env, name=name)
        return self.shell

    def wait_gate(self, name, gate):
        e2e.wait_for_report(lambda b: b.get("page") == name and b.get("gate") == gate, 40,
                            what="gate %s of page %s" % (gate, name))

    def open_gate(self, gate):
        e2e.write_page("/speech/gates/" + gate, "GATE-OPEN")

    def final(self, name):
        def find():
            for body in e2e.reports():
                if body.get("page") == name and "results" in body:
                    return body
            if self.shell.popen.poll() is not None:
                raise AssertionError("the shell ended early: %s" % self.shell.stderr())
            return None
        return e2e.wait_for(find, 60, what="the final report of page %s" % name)

    def calls(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def args(self):
        """The arguments of each start, in the order of the starts (process ids only grow here)."""
        return [c["args"] for c in sorted(self.calls(), key=lambda c: c["pid"])]

    def wait_calls(self, count):
        return e2e.wait_for(lambda: len(self.calls()) >= count and self.calls(), 20,
                            what="%d calls of the speech tool" % count)

    def assert_gone(self, pids):
        """Every process ended and was collected: none is left as a zombie of the shell."""
        def all_gone():
            return not [p for p in pids if os.path.exists("/proc/%d" % p)]
        e2e.wait_for(all_gone, 15, what="the speech processes to be reaped")
        self.assertEqual(e2e.zombies_of(self.shell.popen.pid), [])

    def assert_answers(self, results, expected):
        for name, want in expected.items():
            with self.subTest(name):
                self.assertEqual(results[name], want)


class BridgeWithTheTool(Speech):
    def test_ping_pong_speak_and_stop_reach_the_tool(self):
        steps = [
            # Two pings before the first probe has answered: only the first gets a pong.
            ping(), ping(), {"wait": 1500}, {"count": "two_early_pings"},
            ping(), {"wait": 1000}, {"count": "one_more_ping"},
            speak(text="  salaam donya  ", lang="fa-IR", rate=1.5), {"wait": 1000},
            {"post": {"type": "vandik.tts.stop"}}, {"wait": 1000},
            {"gate": "bridge-done"},
            speak(text="default language and rate"), {"wait": 1000},
            speak(text="\n \t "), speak(text="rate out of range", lang="", rate=2.5), {"wait": 1000},
            # 600 UTF-16 code units: the bridge sends the first 400, 200 characters.
            speak(text="\U0001F600" * 300, rate=0.5), {"wait": 1000},
            # The 400th code unit is the first half of a pair.
            speak(text="a" + "\U0001F600" * 250, rate=0.5), {"wait": 1000},
        ]
        self.start("bridge", steps)
        self.wait_gate("bridge", "bridge-done")
        self.assertEqual(self.wait_calls(3) and self.args(), [
            ["-C"], ["-r", "50", "-l", "fa", "--", "salaam donya"], ["-C"]])
        os.unlink(self.log)
        self.open_gate("bridge-done")
        body = self.final("bridge")
        self.assertEqual(body["counts"], {"two_early_pings": 1, "one_more_ping": 2})
        self.assertTrue(body["desktop"])
        self.wait_calls(8)
        self.assertEqual(self.args(), [
            ["-C"], ["-r", "0", "-l", "fa", "--", "default language and rate"],
            ["-C"], ["-r", "0", "-l", "", "--", "rate out of range"],
            ["-C"], ["-r", "-50", "-l", "fa", "--", "\U0001F600" * 200],
            ["-C"], ["-r", "-50", "-l", "fa", "--", "a" + "\U0001F600" * 199]])
        self.assert_gone([c["pid"] for c in self.calls()])

    def test_a_second_run_of_the_script_adds_no_second_listener(self):
        with open(os.path.join(REPO, "scripts", "init-script.js"), encoding="utf-8") as f:
            script = f.read().replace("@VANDIK_PLATFORM_DOMAIN@", "vandik.io")
        steps = [{"rerun": script}, ping(), {"wait": 1500}, {"count": "pongs"},
                 speak(text="once"), {"wait": 1500}]
        self.start("rerun", steps)
        body = self.final("rerun")
        self.assertEqual(body["counts"], {"pongs": 1})
        self.assertEqual(self.wait_calls(2) and self.args(), [["-C"], ["-r", "0", "-l", "fa", "--", "once"]])
        e2e.quiet_window(1, "a second listener's speech, which would follow at once")
        self.assertEqual(len(self.calls()), 2)

    def test_a_stop_before_any_probe_calls_nothing(self):
        self.start("early-stop", [{"post": {"type": "vandik.tts.stop"}}, {"wait": 1500},
                                  call("available", "tts_available")])
        body = self.final("early-stop")
        self.assertEqual(body["results"]["available"], {"ok": True, "value": True})
        self.assertEqual(self.calls(), [])


class CommandsWithTheTool(Speech):
    def test_the_commands_hand_the_tool_exactly_their_arguments(self):
        steps = [
            call("long", "tts_speak", text="a" * 1000),
            call("dash", "tts_speak", text="-r 100 hi", lang="en_US", rate=0.5),
            call("blank", "tts_speak", text=" \n\u3000 \r\n"),
            call("leading_blanks", "tts_speak", text="  hi", rate=7),
            call("persian_500", "tts_speak", text="\u0633" * 500, lang="fa-IR", rate=None),
            call("rate_a_string", "tts_speak", text="x", rate="1.5"),
            call("lang_a_number", "tts_speak", text="x", lang=5),
            call("no_text", "tts_speak"),
            call("stop", "tts_stop"),
            call("available", "tts_available"),
        ]
        self.start("commands", steps)
        body = self.final("commands")
        self.assert_answers(body["results"], {
            "long": {"ok": True, "value": None},
            "dash": {"ok": True, "value": None},
            "blank": {"ok": True, "value": None},
            "leading_blanks": {"ok": True, "value": None},
            "persian_500": {"ok": True, "value": None},
            "rate_a_string": {"ok": False, "error": "command tts_speak: invalid argument rate: expected a number"},
            "lang_a_number": {"ok": False, "error": "command tts_speak: invalid argument lang: expected a string"},
            "no_text": {"ok": False, "error": "command tts_speak: invalid argument text: missing"},
            "stop": {"ok": True, "value": None},
            "available": {"ok": True, "value": True},
        })
        self.assertEqual(self.wait_calls(9) and self.args(), [
            ["-C"], ["-r", "0", "--", "a" * 400],
            ["-C"], ["-r", "-50", "-l", "en", "--", "-r 100 hi"],
            ["-C"], ["-r", "100", "--", "  hi"],
            ["-C"], ["-r", "0", "-l", "fa", "--", "\u0633" * 400],
            ["-C"]])
        self.assert_gone([c["pid"] for c in self.calls()])

    def test_twenty_speech_calls_leave_no_zombie(self):
        self.start("twenty", [call("speak%d" % i, "tts_speak", text="line %d" % i) for i in range(20)])
        body = self.final("twenty")
        self.assertEqual([r for r in body["results"].values() if r != {"ok": True, "value": None}], [])
        spoken = [c for c in self.wait_calls(40) if c["args"] != ["-C"]]
        self.assertEqual(len(spoken), 20)
        self.assertEqual({c["ppid"] for c in spoken}, {self.shell.popen.pid})
        self.assert_gone([c["pid"] for c in self.calls()])

    def test_availability_keeps_its_first_answer_while_speaking_notices_the_removal(self):
        steps = [call("before", "tts_available"), {"gate": "removed"},
                 call("after", "tts_available"), call("speak", "tts_speak", text="hi"),
                 call("stop", "tts_stop")]
        self.start("cache", steps)
        self.wait_gate("cache", "removed")
        shutil.move(self.tool, self.tool + ".away")
        self.open_gate("removed")
        body = self.final("cache")
        self.assert_answers(body["results"], {
            "before": {"ok": True, "value": True},
            "after": {"ok": True, "value": True},
            "speak": {"ok": False, "error": "no tts backend"},
            "stop": {"ok": True, "value": None},
        })
        self.assertEqual(self.calls(), [])

    def test_a_cancel_that_never_ends_does_not_freeze_the_window(self):
        open(self.hang, "w").close()
        steps = [call("stop", "tts_stop"), call("available", "tts_available"),
                 call("speak", "tts_speak", text="still here")]
        self.start("hang", steps)
        body = self.final("hang")
        self.assert_answers(body["results"], {
            "stop": {"ok": True, "value": None},
            "available": {"ok": True, "value": True},
            "speak": {"ok": True, "value": None},
        })
        # Each cancel is given up after its few seconds, and the speech call follows.
        self.assertGreater(body["times"]["stop"], 2500)
        self.assertLess(body["times"]["stop"], 10000)
        self.assertEqual(self.wait_calls(3) and self.args(), [["-C"], ["-C"], ["-r", "0", "--", "still here"]])
        self.assert_gone([c["pid"] for c in self.calls()])


class WithoutTheTool(Speech):
    def test_no_pong_no_speech_and_the_commands_say_so(self):
        steps = [ping(), {"wait": 2000}, {"count": "after_ping"},
                 speak(text="hello"), {"post": {"type": "vandik.tts.stop"}}, {"wait": 500},
                 call("available", "tts_available"), call("speak", "tts_speak", text="hello"),
                 call("speak_blank", "tts_speak", text="   "), call("stop", "tts_stop")]
        self.start("no-tool", steps, with_tool=False)
        body = self.final("no-tool")
        self.assertEqual(body["counts"], {"after_ping": 0})
        self.assert_answers(body["results"], {
            "available": {"ok": True, "value": False},
            "speak": {"ok": False, "error": "no tts backend"},
            "speak_blank": {"ok": False, "error": "no tts backend"},
            "stop": {"ok": True, "value": None},
        })
        self.assertTrue(body["desktop"])
        self.assertEqual(self.calls(), [])


class Senders(Speech):
    HOSTS = {"x.vandik.io": 1, "localhost:8443": 1, "evil.test": 0, "vandik.io.evil.test": 0, "evilvandik.io": 0}

    def test_only_the_platform_domain_and_localhost_are_served(self):
        e2e.write_page("/speech/frame.html", FRAME_PAGE % {"report": e2e.REPORT_JS})
        frames = ["https://%s/speech/frame.html" % h for h in self.HOSTS]
        e2e.write_page("/speech/frames.html", FRAMES_PAGE % json.dumps(frames))
        env = {"VANDIK_SHARED_SIGNIN": "0", "PATH": self.bin + ":" + os.environ["PATH"]}
        self.shell = e2e.start_shell(["https://app.vandik.io/speech/frames.html"], env=env, name="senders")

        def all_frames():
            seen = {b["frame"]: b["pongs"] for b in e2e.reports() if "frame" in b}
            return seen if len(seen) == len(self.HOSTS) else None
        self.assertEqual(e2e.wait_for(all_frames, 40, what="every frame's report"), self.HOSTS)
        self.wait_calls(4)
        e2e.quiet_window(1.5, "a refused sender's speech, which would come with the others")
        spoken = sorted(a[-1] for a in self.args() if a != ["-C"])
        self.assertEqual(spoken, ["from localhost:8443", "from x.vandik.io"])

    def test_a_page_the_capability_refuses_starts_nothing(self):
        # On a host outside the platform's domain the bridge serves the page's own messages, but
        # every command it calls is refused before it runs.
        steps = [ping(), {"wait": 2000}, {"count": "after_ping"}, speak(text="hello"), {"wait": 500},
                 call("speak", "tts_speak", text="hello"), call("available", "tts_available")]
        name = "refused"
        e2e.write_page("/speech/hop.html", HOP_PAGE % json.dumps("https://evil.test/speech/%s.html" % name))
        self.start(name, steps, address="https://app.vandik.io/speech/hop.html")
        body = self.final(name)
        self.assertEqual(body["counts"], {"after_ping": 0})
        self.assert_answers(body["results"], {
            "speak": {"ok": False, "error": "command tts_speak: not allowed"},
            "available": {"ok": False, "error": "command tts_available: not allowed"},
        })
        self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    e2e.main()
